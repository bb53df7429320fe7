// The products area's rows and descriptions, added to the command index and the description index.

#include "products/products_rows.h"

void register_products_commands() {
    register_descriptions(products_io());
    register_commands(record_commands());
    register_commands(product_db_commands());
}
