// Shop data: address, name, user text, currency, rotation, message tags.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// ---- values kept whole ----

template <bytes shop_state::*F>
answer set_run(scale_state& s, const bytes& d) {
    // The payload must be exactly one counted run with nothing after it. An accepted run replaces
    // the whole stored value.
    wire::reader in(d);
    bytes text = in.counted();
    if (!in.at_end()) return {status::invalid_value, {}};
    s.shop.*F = std::move(text);
    return {};
}

template <bytes shop_state::*F>
answer get_run(scale_state& s, const bytes&) {
    // The stored value is sent back as one counted run.
    bytes out;
    wire::put_counted(out, s.shop.*F);
    return {status::ok, out};
}

template <std::uint8_t shop_state::*F>
answer set_byte(scale_state& s, const bytes& d) {
    // The same one-byte rule as the settings setters, applied to a shop_state member.
    if (d.size() != 1) return {status::invalid_value, {}};
    s.shop.*F = d[0];
    return {};
}

template <std::uint8_t shop_state::*F>
answer get_byte(scale_state& s, const bytes&) {
    return {status::ok, {s.shop.*F}};
}

// ---- numbered lines ----

using line_map = std::map<std::pair<std::uint8_t, bool>, bytes>;

// Describes one family of numbered lines: which map holds them, the highest line number, and the
// fixed field width.
struct line_kind {
    line_map shop_state::*lines;
    std::uint8_t last_line;
    std::size_t width;  // of the Windows-1251 field; 0: the UTF-8 form
};

constexpr line_kind shop_name_1251{&shop_state::shop_name, 2, 28};
constexpr line_kind shop_name_utf8{&shop_state::shop_name, 2, 0};
constexpr line_kind user_text_1251{&shop_state::user_text, 5, 30};
constexpr line_kind user_text_utf8{&shop_state::user_text, 10, 0};

bool line_ok(const line_kind& k, std::uint8_t line) { return line >= 1 && line <= k.last_line; }

template <const line_kind& K>
answer set_line(scale_state& s, const bytes& d) {
    wire::reader in(d);
    std::uint8_t line = in.u8();
    // The fixed form takes exactly width bytes, while the UTF-8 form takes one counted run.
    bytes text = K.width ? in.take(K.width) : in.counted();
    // Both the line number and the exact fit are checked after reading. Trailing bytes or a bad
    // number leave the map untouched.
    if (!in.at_end() || !line_ok(K, line)) return {status::invalid_value, {}};
    (s.shop.*K.lines)[{line, K.width == 0}] = std::move(text);
    return {};
}

template <const line_kind& K>
answer get_line(scale_state& s, const bytes& d) {
    // The request must be one byte holding a valid line number.
    if (d.size() != 1 || !line_ok(K, d[0])) return {status::invalid_value, {}};
    const line_map& lines = s.shop.*K.lines;
    auto it = lines.find({d[0], K.width == 0});
    // A line never set reads as width zero bytes in the fixed form, and as an empty run in the
    // UTF-8 form, where width is 0.
    bytes text = it != lines.end() ? it->second : bytes(K.width, 0);
    // The fixed form is sent raw, with no length in front of it.
    if (K.width) return {status::ok, text};
    bytes out;
    wire::put_counted(out, text);
    return {status::ok, out};
}

}  // namespace

const std::vector<command>& shop_commands() {
    static const std::vector<command> rows = {
        {0x94, "get_name_shop", true, get_line<shop_name_1251>},
        {0x95, "set_name_shop", true, set_line<shop_name_1251>},
        {0xFF94, "get_name_shop_utf8", true, get_line<shop_name_utf8>},
        {0xFF95, "set_name_shop_utf8", true, set_line<shop_name_utf8>},
        {0x99, "get_user_text", true, get_line<user_text_1251>},
        {0x9A, "set_user_text", true, set_line<user_text_1251>},
        {0xFF99, "get_user_text_utf8", true, get_line<user_text_utf8>},
        {0xFF9A, "set_user_text_utf8", true, set_line<user_text_utf8>},
        {0xFF20, "set_shop_address", true, set_run<&shop_state::address>},
        {0xFF21, "get_shop_address", true, get_run<&shop_state::address>},
        {0xFF44, "set_shop_name_multi_strings", true, set_run<&shop_state::name_lines>},
        {0xFF45, "get_shop_name_multi_strings", true, get_run<&shop_state::name_lines>},
        {0xFF61, "set_json_message_tags", true, set_run<&shop_state::message_tags>},
        {0xFF60, "get_json_message_tags", true, get_run<&shop_state::message_tags>},
        {0xFF02, "set_currency", true, set_byte<&shop_state::currency>},
        {0xFF01, "get_currency", true, get_byte<&shop_state::currency>},
        {0xFF55, "set_label_rotate_value", true, set_byte<&shop_state::rotate>},
        {0xFF54, "get_label_rotate_value", true, get_byte<&shop_state::rotate>},
    };
    return rows;
}

}  // namespace emu
