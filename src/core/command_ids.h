#pragma once
// Command numbers, named after their handlers (the negative ones after their internal requests).

#include "base/types.h"

namespace cmd {
#define PL_COMMAND(number, name) constexpr CommandType name = number;
#include "core/commands.def"
#undef PL_COMMAND
}  // namespace cmd

// The name of a command number, or nullptr for a number the library does not know.
const char* command_name(CommandType number);
