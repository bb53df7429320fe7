// What a scale remembers of: the product database: JSON items, categories, packers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct product_db_state {};

}  // namespace emu
