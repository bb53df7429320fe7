#pragma once
// The command rows of the legacy records and the product database.

#include "core/command_table.h"

// The rows, each defined beside its handlers and holding what its command reads and writes.
const command_table& record_commands();
const command_table& product_db_commands();

// Adds every row of the area to the command index.
void register_products_commands();
