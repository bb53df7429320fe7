#pragma once
// The command rows of the scale's identity, settings, files and camera.

#include "core/command_io.h"
#include "core/command_table.h"

// The rows, each defined beside its handlers.
const command_table& scale_info_commands();
const command_table& settings_commands();
const command_table& file_commands();
const command_table& camera_commands();

// What the area's commands read and write, kept in services_io.cpp.
const std::vector<command_io>& services_io();

// Adds every row of the area to the command index and its descriptions to theirs.
void register_services_commands();
