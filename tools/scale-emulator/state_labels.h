// What a scale remembers of: label formats, label documents, pictures and printing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct labels_state {};

}  // namespace emu
