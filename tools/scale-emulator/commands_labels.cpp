// Label formats, label documents, pictures and printing.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& labels_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
