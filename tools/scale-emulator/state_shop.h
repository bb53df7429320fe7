// What a scale remembers of: shop data: address, name, user text, currency, rotation, message tags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct shop_state {
    // Kept as the bytes received, without their u16 count.
    bytes address;
    bytes name_lines;  // the shop name as one multi-line text
    bytes message_tags;
    std::uint8_t currency = 0;
    std::uint8_t rotate = 0;

    // Numbered lines keyed by (line number, utf8): a Windows-1251 line is its whole fixed-width field,
    // a UTF-8 line its bytes without the count. The two forms are kept apart.
    std::map<std::pair<std::uint8_t, bool>, bytes> shop_name;
    std::map<std::pair<std::uint8_t, bool>, bytes> user_text;
};

}  // namespace emu
