// The labels area's rows, added to the command index.

#include "labels/labels_rows.h"

void register_labels_commands() {
    register_commands(barcode_commands());
    register_commands(label_commands());
    register_commands(shop_commands());
    register_commands(layout_commands());
}
