// Recognition camera, statistics and the live weight.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& camera_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
