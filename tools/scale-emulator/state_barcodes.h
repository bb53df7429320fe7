// What a scale remembers of: barcode prefixes and structures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct barcodes_state {
    std::uint8_t structure = 7;  // BCFormat
    std::uint8_t prefix_type = 0;
    std::array<std::uint8_t, 3> prefixes{{20, 21, 22}};  // weight goods, piece goods, total label
    bytes default_structures;                            // any bytes, kept as sent
};

}  // namespace emu
