// Barcode prefixes and structures.
#include "commands.h"
#include "wire.h"

namespace emu {

const std::vector<command>& barcodes_commands() {
    static const std::vector<command> rows = {};
    return rows;
}

}  // namespace emu
