#include "labels/barcode_masks.h"

namespace labels {

const char* barcode_mask(int format) {
    // A handful of rows: a search needs no index built on first use.
    for (const auto& row : barcode_masks)
        if (row.format == format) return row.mask;
    return nullptr;
}

}  // namespace labels
