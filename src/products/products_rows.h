#pragma once
// The command rows of the legacy records and the product database.

#include "core/command_io.h"
#include "core/command_table.h"

// The rows, each defined beside its handlers.
const command_table& record_commands();
const command_table& product_db_commands();

// What the area's commands read and write, kept in products_io.cpp.
const std::vector<command_io>& products_io();

// Adds every row of the area to the command index and its descriptions to theirs.
void register_products_commands();
