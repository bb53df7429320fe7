// Shop data: address, name, user text, currency, rotation, message tags.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& shop_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
