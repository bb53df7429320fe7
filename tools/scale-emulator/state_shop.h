// What a scale remembers of: shop data: address, name, user text, currency, rotation, message tags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct shop_state {};

}  // namespace emu
