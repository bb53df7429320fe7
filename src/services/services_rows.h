#pragma once
// The command rows of the scale's identity, settings, files and camera.

#include "core/command_table.h"

// The rows, each defined beside its handlers and holding what its command reads and writes.
const command_table& scale_info_commands();
const command_table& settings_commands();
const command_table& file_commands();
const command_table& camera_commands();

// Adds every row of the area to the command index.
void register_services_commands();
