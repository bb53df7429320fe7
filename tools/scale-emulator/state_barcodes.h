// What a scale remembers of: barcode prefixes and structures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct barcodes_state {};

}  // namespace emu
