// The product database: JSON items, categories, packers.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& product_db_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
