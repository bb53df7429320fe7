#pragma once
// One row per command: its handler, the opcode of its request, the password form of the request frame,
// whether it may run with several scales listed, whether the input map survives it, and what it reads
// and writes. Each area keeps the rows of its commands beside its handlers; the dispatcher, the framing,
// the log and the generated Java documentation read them.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/types.h"
#include "core/command_io.h"

class command_context;
using command_handler = std::function<int(command_context&)>;

struct opcode {
    std::uint8_t size;  // 0: sends no request of its own; 1 or 2 (0xFF then a second byte)
    std::uint8_t bytes[2];
};
constexpr opcode no_opcode{0, {0, 0}};
constexpr opcode op(std::uint8_t b) { return opcode{1, {b, 0}}; }
constexpr opcode op(std::uint8_t b0, std::uint8_t b1) { return opcode{2, {b0, b1}}; }

enum class password {
    yes,      // four password bytes after the opcode
    no,       // nothing between the opcode and the payload
    counted,  // a count byte, then the four password bytes (configuration-file transfer)
};

enum class group {
    allowed,     // accepted; may run with several scales listed
    refused,     // accepted; answered -110 with several scales listed
    local,       // accepted; runs on this computer and sends nothing to a scale, however many are listed
    not_listed,  // not accepted by the dispatcher (internal request only)
};

enum class input {
    cleared,  // the dispatcher empties the input map after the command
    kept,     // the input map survives (commands that collect over several calls)
};

struct command_row {
    CommandType number;
    command_handler handler;  // empty: accepted without a handler, answered 120
    opcode code;
    password pw;
    group mode;
    input keep = input::cleared;
    // Leading payload bytes as secret as the password part (a new password): masked in the request dump.
    std::uint8_t secret_data = 0;
    // Its inputs, outputs and what it does; empty for an internal request Java cannot run.
    command_io io = {};
};

using command_table = std::vector<command_row>;

// The core's own rows (connections, the scale list, results, versions, stop).
const command_table& core_commands();
// Adds an area's rows to the index; every area registers before the first lookup (register_areas does
// it). The same table again changes nothing; a new one after the first lookup stops the process, since
// the index would go on without it.
void register_commands(const command_table& rows);

// Holds the index's lock across fork, so that a child never finds it half built. Code that registers
// rows under a lock of its own calls this before it registers its own fork handlers: prepare handlers
// run in the reverse order, so its lock is taken before the index's.
void keep_command_index_usable_over_fork();

// The row of a number over every area, or nullptr.
const command_row* find_command(CommandType number);
// Every row of every area.
const std::vector<const command_row*>& all_commands();
