// What a scale remembers of: recognition camera, statistics and the live weight.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct camera_state {};

}  // namespace emu
