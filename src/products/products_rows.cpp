// The products area's rows, added to the command index.

#include "products/products_rows.h"

void register_products_commands() {
    register_commands(record_commands());
    register_commands(product_db_commands());
}
