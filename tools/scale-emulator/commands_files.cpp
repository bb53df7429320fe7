// Files, folders and backups.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& files_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
