// What a scale remembers of: label formats, label documents, pictures and printing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

// A picture as its packs left it: the line data of every pack in pack order, 100 bytes a pack.
struct picture {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    bytes lines;
    int packs = 0;  // packs received since the first
};

struct printed_file {
    std::uint8_t delete_after = 0;
    std::string path;  // as received
};

struct product_print {
    std::uint8_t kind = 0;  // 0 item code, 1 PLU number, 2 button number
    std::uint32_t value = 0;
};

struct labels_state {
    // The default label format of each kind of label.
    std::uint8_t format_label = 1;
    std::uint8_t format_total_label = 2;
    std::uint8_t format_cart_total_label = 3;
    std::uint8_t format_cart_label = 4;

    std::map<std::uint8_t, bytes> documents;  // label document per format number, bytes as received
    std::map<std::uint8_t, picture> pictures;  // by picture number 0..10

    int labels_printed = 0;
    std::vector<printed_file> printed_files;
    std::vector<product_print> product_prints;
};

}  // namespace emu
