#pragma once
// The command rows of barcodes, labels, shop data and the legacy layouts.

#include "core/command_table.h"

// The rows, each defined beside its handlers and holding what its command reads and writes.
const command_table& barcode_commands();
const command_table& label_commands();
const command_table& shop_commands();
const command_table& layout_commands();

// Adds every row of the area to the command index.
void register_labels_commands();
