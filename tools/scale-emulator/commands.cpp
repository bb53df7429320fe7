/*
 * Maps a received opcode to its command row: on first lookup every group table is merged into one
 * map keyed by the packed code, and emplace keeps the first row when a code repeats.
 */
#include "commands.h"

#include <map>

namespace emu {

std::uint16_t code_of(const bytes& opcode) {
    // Any two-byte opcode packs as 0xFF00 | its second byte, so FF 27 gives 0xFF27; a longer
    // opcode uses its first byte, and an empty one gives 0.
    if (opcode.size() == 2) return static_cast<std::uint16_t>(0xFF00 | opcode[1]);
    return opcode.empty() ? 0 : opcode[0];
}

const command* find_command(const bytes& opcode) {
    static const std::map<std::uint16_t, const command*> index = [] {
        std::map<std::uint16_t, const command*> m;
        for (const auto* table : {&state_commands(), &plu_commands(), &message_commands(), &settings_commands(),
                                  &files_commands(), &camera_commands(), &product_db_commands(), &barcodes_commands(),
                                  &labels_commands(), &shop_commands(), &layouts_commands()})
            for (const command& c : *table) m.emplace(c.code, &c);
        return m;
    }();
    if (opcode.empty()) return nullptr;
    auto it = index.find(code_of(opcode));
    return it == index.end() ? nullptr : it->second;
}

}  // namespace emu
