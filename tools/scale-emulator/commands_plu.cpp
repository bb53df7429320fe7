// PLU records and the group-code mode. Records are kept as the exact bytes received so that a
// test can compare them with what the library was asked to send.
#include <utility>

#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

constexpr std::size_t basic_1251_size = 77;
constexpr std::size_t extended_1251_size = 80;  // without the PLU number
constexpr std::size_t extended_entry_size = 2 + extended_1251_size;

using entry = std::pair<std::uint16_t, bytes>;

// Walks one UTF-8 basic record; the reader fails when the record does not fit.
void walk_utf8_basic(wire::reader& in) {
    in.u32();      // item code
    in.counted();  // first name line
    in.counted();  // second name line
    in.u32();      // price
    in.u16();      // shelf life
    in.u16();      // tare
    in.u16();      // group code
    in.u16();      // message number
    in.u8();       // flag
    in.counted();  // ROSTEST code
}

// Walks one UTF-8 extended record from the item code on.
void walk_utf8_extended(wire::reader& in) {
    in.u32();      // item code
    in.counted();  // first name line
    in.counted();  // second name line
    in.u24();      // price
    in.u8();       // label and barcode format
    in.u16();      // shelf life
    in.u16();      // tare
    in.u16();      // group code or manufacturing date
    in.u16();      // message number
    in.u8();       // goods flag
    in.counted();  // ROSTEST code
    in.take(3);    // shelf-life date
}

// Splits a block of extended records ([u16 PLU][record] ...) from `from` to the end.
bool split_extended(const bytes& data, std::size_t from, bool utf8, std::vector<entry>& out) {
    wire::reader in(data, from);
    if (in.left() == 0) return false;
    while (in.ok() && in.left() > 0) {
        std::uint16_t number = in.u16();
        std::size_t start = in.pos();
        if (utf8)
            walk_utf8_extended(in);
        else
            in.take(extended_1251_size);
        if (!in.ok()) return false;
        out.emplace_back(number, bytes(data.begin() + static_cast<std::ptrdiff_t>(start),
                                       data.begin() + static_cast<std::ptrdiff_t>(in.pos())));
    }
    return in.at_end();
}

// Every record of a block is checked before any is stored: a bad block changes nothing.
answer store_extended(scale_state& s, const bytes& data, std::size_t from, bool utf8) {
    std::vector<entry> records;
    if (!split_extended(data, from, utf8, records)) return {status::invalid_value, {}};
    for (const entry& e : records)
        if (e.first == 0) return {status::invalid_plu, {}};
    for (entry& e : records) s.plus[{e.first, utf8, true}] = plu_record{std::move(e.second), utf8, true};
    return {};
}

answer store_basic(scale_state& s, const bytes& data, bool utf8) {
    wire::reader in(data);
    std::uint16_t number = in.u16();
    if (utf8)
        walk_utf8_basic(in);
    else
        in.take(basic_1251_size);
    if (!in.at_end()) return {status::invalid_value, {}};
    if (number == 0) return {status::invalid_plu, {}};
    s.plus[{number, utf8, false}] = plu_record{bytes(data.begin() + 2, data.end()), utf8, false};
    return {};
}

answer read_record(scale_state& s, const bytes& data, bool utf8, bool extended) {
    wire::reader in(data);
    std::uint16_t number = in.u16();
    if (!in.at_end()) return {status::invalid_value, {}};
    if (number == 0) return {status::invalid_plu, {}};
    const plu_record* r = s.find_plu(number, utf8, extended);
    if (!r) return {status::empty_plu, {}};
    return {status::ok, r->bytes};
}

answer set_plu_data(scale_state& s, const bytes& d) { return store_basic(s, d, false); }
answer set_plu_data_utf8(scale_state& s, const bytes& d) { return store_basic(s, d, true); }
answer get_plu_data(scale_state& s, const bytes& d) { return read_record(s, d, false, false); }
answer get_plu_data_utf8(scale_state& s, const bytes& d) { return read_record(s, d, true, false); }
answer set_plu_data_extended(scale_state& s, const bytes& d) { return store_extended(s, d, 0, false); }
answer set_plu_data_extended_utf8(scale_state& s, const bytes& d) { return store_extended(s, d, 0, true); }
answer get_plu_data_extended(scale_state& s, const bytes& d) { return read_record(s, d, false, true); }
answer get_plu_data_extended_utf8(scale_state& s, const bytes& d) { return read_record(s, d, true, true); }

// [count][count x 82-byte records]: the count must match the block exactly.
answer set_plu_block_data(scale_state& s, const bytes& d) {
    if (d.empty() || d[0] == 0 || d.size() != 1 + d[0] * extended_entry_size) return {status::invalid_value, {}};
    return store_extended(s, d, 1, false);
}

answer get_plu_count(scale_state& s, const bytes&) {
    bytes out;
    wire::put_u16(out, static_cast<std::uint16_t>(s.plu_numbers()));
    return {status::ok, out};
}

answer get_using_group_code(scale_state& s, const bytes&) { return {status::ok, {s.group_code_mode}}; }

answer set_using_group_code(scale_state& s, const bytes& d) {
    if (d.size() != 1 || d[0] > 1) return {status::invalid_value, {}};
    s.group_code_mode = d[0];
    return {};
}

}  // namespace

const std::vector<command>& plu_commands() {
    static const std::vector<command> table = {
        {0x50, "set_plu_data", true, set_plu_data},
        {0xFF50, "set_plu_data_utf8", true, set_plu_data_utf8},
        {0x51, "get_plu_data", true, get_plu_data},
        {0xFF51, "get_plu_data_utf8", true, get_plu_data_utf8},
        {0x57, "set_plu_data_extended", true, set_plu_data_extended},
        {0xFF57, "set_plu_data_extended_utf8", true, set_plu_data_extended_utf8},
        {0x58, "get_plu_data_extended", true, get_plu_data_extended},
        {0xFF58, "get_plu_data_extended_utf8", true, get_plu_data_extended_utf8},
        {0x55, "set_plu_block_data", true, set_plu_block_data},
        {0xD0, "get_plu_count", true, get_plu_count},
        {0x8C, "get_using_group_code", true, get_using_group_code},
        {0x8D, "set_using_group_code", true, set_using_group_code},
    };
    return table;
}

}  // namespace emu
