// What a scale remembers of: scale settings, screen messages and scenarios.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct settings_state {};

}  // namespace emu
