// Scale settings, screen messages and scenarios.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& settings_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
