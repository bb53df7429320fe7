#pragma once
// The numbers that cross the Java boundary and the wire.

#include <cstddef>
#include <cstdint>
#include <vector>

using ParamType = int;    // parameter number (negative numbers are internal)
using CommandType = int;  // command number (negative numbers are internal requests)
using ErrorType = int;    // result code

enum class DataType : int { Int = 1, ByteArray = 2, String = 3 };

using byte_buffer = std::vector<std::byte>;
