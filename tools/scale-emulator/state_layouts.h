// What a scale remembers of: legacy label layout blocks, fonts, alignment, DataMatrix.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct layouts_state {};

}  // namespace emu
