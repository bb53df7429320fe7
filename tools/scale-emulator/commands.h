// The emulator's command table: one row per opcode the scale answers.
#pragma once

#include <cstdint>
#include <vector>

#include "scale_emulator.h"

namespace emu {

// Status codes the scale sends back.
namespace status {
constexpr std::uint8_t ok = 0;
constexpr std::uint8_t unknown_command = 120;
constexpr std::uint8_t invalid_password = 122;
constexpr std::uint8_t invalid_value = 124;
constexpr std::uint8_t invalid_plu = 128;
constexpr std::uint8_t empty_plu = 140;
}  // namespace status

struct answer {
    std::uint8_t status = status::ok;
    bytes payload;
};

// Runs under the scale's lock; `data` is what follows the password part.
using handler = answer (*)(scale_state& s, const bytes& data);

// A two-byte opcode FF xx is written 0xFFxx here, a one-byte opcode as itself.
struct command {
    std::uint16_t code;
    const char* name;
    bool password;
    handler run;
};

std::uint16_t code_of(const bytes& opcode);

const std::vector<command>& state_commands();
const std::vector<command>& plu_commands();
const std::vector<command>& message_commands();
const std::vector<command>& settings_commands();
const std::vector<command>& files_commands();
const std::vector<command>& camera_commands();
const std::vector<command>& product_db_commands();
const std::vector<command>& barcodes_commands();
const std::vector<command>& labels_commands();
const std::vector<command>& shop_commands();
const std::vector<command>& layouts_commands();

// nullptr for an opcode the scale does not know.
const command* find_command(const bytes& opcode);

}  // namespace emu
