// Legacy label layout blocks, fonts, alignment, DataMatrix.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& layouts_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
