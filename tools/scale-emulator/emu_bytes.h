// The byte run the emulator frames and stores.
#pragma once

#include <cstdint>
#include <vector>

namespace emu {
using bytes = std::vector<std::uint8_t>;
}  // namespace emu
