// Message lines. A line that was never stored reads back empty, as a blank line on the scale.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

constexpr std::size_t line_1251_size = 50;
constexpr std::size_t entry_1251_size = 2 + 1 + line_1251_size;

// Entries from `from` to the end: [u16 number][u8 line][50 bytes] or [u16 number][u8 line][u16 n][n].
// All are checked before any is stored.
answer store_lines(scale_state& s, const bytes& data, std::size_t from, bool utf8) {
    struct line {
        std::uint16_t number;
        std::uint8_t index;
        bytes text;
    };
    std::vector<line> lines;
    wire::reader in(data, from);
    if (in.left() == 0) return {status::invalid_value, {}};
    while (in.ok() && in.left() > 0) {
        line l;
        l.number = in.u16();
        l.index = in.u8();
        l.text = utf8 ? in.counted() : in.take(line_1251_size);
        if (!in.ok() || l.number == 0 || l.index == 0) return {status::invalid_value, {}};
        lines.push_back(std::move(l));
    }
    for (line& l : lines) s.messages[{l.number, l.index}] = message_line{std::move(l.text), utf8};
    return {};
}

// The stored line when it was written in the form asked for, else nullptr.
const message_line* find_line(scale_state& s, const bytes& d, bool utf8, answer& refusal) {
    wire::reader in(d);
    std::uint16_t number = in.u16();
    std::uint8_t index = in.u8();
    if (!in.at_end() || number == 0 || index == 0) {
        refusal = {status::invalid_value, {}};
        return nullptr;
    }
    auto it = s.messages.find({number, index});
    return it != s.messages.end() && it->second.utf8 == utf8 ? &it->second : nullptr;
}

answer set_message_data(scale_state& s, const bytes& d) {
    if (d.empty() || d.size() % entry_1251_size != 0) return {status::invalid_value, {}};
    return store_lines(s, d, 0, false);
}

answer set_message_data_utf8(scale_state& s, const bytes& d) { return store_lines(s, d, 0, true); }

// [count][count x 53-byte entries]: the count must match the block exactly.
answer set_message_block_data(scale_state& s, const bytes& d) {
    if (d.empty() || d[0] == 0 || d.size() != 1 + d[0] * entry_1251_size) return {status::invalid_value, {}};
    return store_lines(s, d, 1, false);
}

answer get_message_data(scale_state& s, const bytes& d) {
    answer a;
    const message_line* l = find_line(s, d, false, a);
    if (a.status != status::ok) return a;
    a.payload = l ? l->text : bytes(line_1251_size, 0);
    return a;
}

answer get_message_data_utf8(scale_state& s, const bytes& d) {
    answer a;
    const message_line* l = find_line(s, d, true, a);
    if (a.status != status::ok) return a;
    wire::put_counted(a.payload, l ? l->text : bytes{});
    return a;
}

}  // namespace

const std::vector<command>& message_commands() {
    static const std::vector<command> table = {
        {0x52, "set_message_data", true, set_message_data},
        {0xFF52, "set_message_data_utf8", true, set_message_data_utf8},
        {0x59, "set_message_block_data", true, set_message_block_data},
        {0x53, "get_message_data", true, get_message_data},
        {0xFF53, "get_message_data_utf8", true, get_message_data_utf8},
    };
    return table;
}

}  // namespace emu
