#pragma once
// The command rows of barcodes, labels, shop data and the legacy layouts.

#include "core/command_io.h"
#include "core/command_table.h"

// The rows, each defined beside its handlers.
const command_table& barcode_commands();
const command_table& label_commands();
const command_table& shop_commands();
const command_table& layout_commands();

// What the area's commands read and write, kept in labels_io.cpp.
const std::vector<command_io>& labels_io();

// Adds every row of the area to the command index and its descriptions to theirs.
void register_labels_commands();
