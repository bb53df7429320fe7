#pragma once
// Every command number the dispatcher knows: its handler, the opcode of its request and whether it may
// run with more than one scale listed. One row per number; indexes over it are built once.

#include <cstdint>
#include <vector>

#include "protocol/types.h"

class device;
using command_handler = int (device::*)();

struct opcode {
    std::uint8_t size;  // 0: sends no request of its own; 1 or 2 (0xFF then a second byte)
    std::uint8_t bytes[2];
};
constexpr opcode no_opcode{0, {0, 0}};
constexpr opcode op(std::uint8_t b) { return opcode{1, {b, 0}}; }
constexpr opcode op(std::uint8_t b0, std::uint8_t b1) { return opcode{2, {b0, b1}}; }

enum class group {
    allowed,     // accepted; may run with several scales listed
    refused,     // accepted; answered -110 with several scales listed
    not_listed,  // not accepted by the dispatcher (internal request only)
};

struct command_row {
    CommandType number;
    const char* name;
    command_handler handler;  // nullptr: accepted without a handler, answered 120
    opcode code;
    group mode;
};

const std::vector<command_row>& command_rows();
// The row of a number, or nullptr.
const command_row* find_command(CommandType number);
