// What a scale remembers of: legacy label layout blocks, fonts, alignment, DataMatrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emu_bytes.h"

namespace emu {

// The blocks a scale keeps per label format, each without the format byte that leads a write.
enum class layout_block { params, params_ex, fonts, align, datamatrix };

constexpr std::size_t layout_block_size(layout_block b) {
    switch (b) {
    case layout_block::params: return 54;
    case layout_block::params_ex: return 40;
    case layout_block::fonts: return 37;
    case layout_block::align: return 37;
    case layout_block::datamatrix: return 4;
    }
    return 0;
}

constexpr std::uint8_t last_label_format = 14;

struct layouts_state {
    // Keyed by (block, label format); a block never written reads as zeros.
    std::map<std::pair<layout_block, std::uint8_t>, bytes> blocks;
    std::uint8_t available_fonts = 0x7F;  // one bit per font 0 to 6

    bytes block(layout_block b, std::uint8_t format) const {
        auto it = blocks.find({b, format});
        return it != blocks.end() ? it->second : bytes(layout_block_size(b), 0);
    }
};

}  // namespace emu
