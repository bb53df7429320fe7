// The labels area's rows and descriptions, added to the command index and the description index.

#include "labels/labels_rows.h"

void register_labels_commands() {
    register_descriptions(labels_io());
    register_commands(barcode_commands());
    register_commands(label_commands());
    register_commands(shop_commands());
    register_commands(layout_commands());
}
