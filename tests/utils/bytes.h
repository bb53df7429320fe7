#pragma once
// Byte buffers written as they appear in a hex dump.

#include <initializer_list>

#include "core/types.h"

inline byte_buffer bytes(std::initializer_list<int> values) {
    byte_buffer out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}
