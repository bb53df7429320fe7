// Checked payload building and bounded record reading for the legacy records.

#include "products/record_builder.h"

#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "utils/codepage1251.h"
#include "utils/device_utils.h"

namespace products {

namespace {
// no_group is the code for "no group". Any other code must be at most max_group.
constexpr std::uint32_t no_group = 0xFFFF;
constexpr std::uint32_t max_group = 9999;
}  // namespace

// Keeps only the low 8 bits. The wider puts call it on shifted values, which makes the output
// little-endian: put_u24(0x123456) appends 56 34 12.
void record_builder::put_u8(std::uint32_t v) { out_.push_back(static_cast<std::byte>(v & 0xFF)); }
void record_builder::put_u16(std::uint32_t v) {
    put_u8(v);
    put_u8(v >> 8);
}
void record_builder::put_u24(std::uint32_t v) {
    put_u16(v);
    put_u8(v >> 16);
}
// Writes two u16 halves, the low half first, so all four bytes come out in little-endian order.
void record_builder::put_u32(std::uint32_t v) {
    put_u16(v);
    put_u16(v >> 16);
}
void record_builder::put(const byte_buffer& b) { out_.insert(out_.end(), b.begin(), b.end()); }

// Reads and range-checks the parameter through input_uint. The chosen put runs only on success, so
// a failed field appends nothing.
int record_builder::checked(ParamType p, std::uint32_t min, std::uint32_t max, void (record_builder::*put)(std::uint32_t)) {
    std::uint32_t v = 0;
    if (int r = d_.input_uint(p, min, max, v)) return r;
    (this->*put)(v);
    return err::ok;
}

int record_builder::u8(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &record_builder::put_u8); }
int record_builder::u16(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &record_builder::put_u16); }
int record_builder::u24(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &record_builder::put_u24); }
int record_builder::u32(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &record_builder::put_u32); }

// The input is accepted from 0 up to no_group, and then the gap between max_group and no_group is
// refused. For example, 12000 is refused, while 65535 appends FF FF. An absent optional code
// defaults to no_group.
int record_builder::group_code(presence need) {
    std::uint32_t v = 0;
    const int r = need == presence::optional ? d_.optional_input_uint(param::GroupCode, 0, no_group, no_group, v)
                                             : d_.input_uint(param::GroupCode, 0, no_group, v);
    if (r) return r;
    if (v > max_group && v != no_group) return err::bad_value;
    put_u16(v);
    return err::ok;
}

// Absence is checked before any read. An absent optional field becomes an empty text: width zero
// bytes in Windows-1251, or a zero count in UTF-8.
int record_builder::text(ParamType p, text_form form, std::size_t width, presence need) {
    const bool absent = d_.input_params_.count(p) == 0;
    if (form == text_form::win1251) {
        std::wstring s;
        if (!(absent && need == presence::optional)) {
            if (int r = d_.get_string_param(p, d_.input_params_, s)) return r;
        }
        // Characters past the width are neither sent nor checked.
        byte_buffer field(width, std::byte{0});
        // Each character goes through the table's at(), and the field is zero-padded. A
        // 30-character name at width 28 sends only its first 28 characters.
        for (std::size_t i = 0; i < width && i < s.size(); ++i) field[i] = win1251_convertor.map().at(s[i]);
        put(field);
        return err::ok;
    }
    byte_buffer b;
    if (!(absent && need == presence::optional)) {
        if (int r = d_.get_bytes_array_param(p, d_.input_params_, b)) return r;
    }
    // An over-long UTF-8 text is refused before its count or bytes are appended.
    if (b.size() > max_counted) {
        Logger::e("text of parameter " + std::to_string(p) + " is " + std::to_string(b.size()) +
                  " bytes, more than a u16 count can hold");
        return err::bad_value;
    }
    put_u16(static_cast<std::uint32_t>(b.size()));
    put(b);
    return err::ok;
}

// Gives the cursor a buffer to refer to when there is no reply.
const byte_buffer record_reader::empty_;

// A null reply reads as an empty buffer at offset 0, and has_reply_ is false, so finish reports no
// connection whatever was read.
record_reader::record_reader(const byte_buffer* reply, std::size_t offset)
    : has_reply_(reply != nullptr), cursor_(reply ? *reply : empty_, reply ? offset : 0) {}

std::uint32_t record_reader::u8() { return static_cast<std::uint32_t>(device_utils::parse_int32_from_byte(cursor_)); }
std::uint32_t record_reader::u16() { return device_utils::parse_ushort_from_byte_array_le(cursor_); }
std::uint32_t record_reader::u24() { return static_cast<std::uint32_t>(device_utils::parse_int32_from_3bytes_le(cursor_)); }
std::int32_t record_reader::i32() { return device_utils::parse_int32_from_byte_array_le(cursor_); }

// A zero length returns an empty buffer without calling the parser.
byte_buffer record_reader::raw(std::size_t n) {
    if (n == 0) return {};
    return device_utils::parse_byte_array_from_byte_array(cursor_, static_cast<int>(n));
}

// The result of take is not checked here. Whether the read ran short is left to the cursor's
// state, which finish tests.
void record_reader::skip(std::size_t n) {
    const std::byte* p = nullptr;
    cursor_.take(n, p);
}

// In UTF-8 form the width is ignored: a u16 count is read, then that many raw bytes.
void record_reader::text(ParamType p, text_form form, std::size_t width) {
    if (form == text_form::win1251) {
        add(p, device_utils::parse_win1251_string_from_byte_array(cursor_, static_cast<int>(width)));
        return;
    }
    const std::size_t n = u16();
    add(p, raw(n));
}

// Clamps n to what is left, so asking for 20 bytes with 12 remaining reads 12 bytes.
void record_reader::win1251(ParamType p, std::size_t n) {
    if (n > cursor_.remaining()) n = cursor_.remaining();
    add(p, device_utils::parse_win1251_string_from_byte_array(cursor_, static_cast<int>(n)));
}

// Checks run in this order: no reply first, then a cursor that ran past the reply. Only after both
// pass are the pending outputs written, in the order they were added, each through the setter for
// its variant type.
int record_reader::finish(device& d) {
    if (!has_reply_) return err::no_connection;
    if (!cursor_) return err::bad_length;
    for (auto& o : pending_) {
        if (auto* i = std::get_if<int>(&o.value))
            d.set_int_param(o.p, d.output_params_, *i);
        else if (auto* s = std::get_if<std::wstring>(&o.value))
            d.set_string_param(o.p, d.output_params_, *s);
        else
            d.set_bytes_array_param(o.p, d.output_params_, std::get<byte_buffer>(o.value));
    }
    return err::ok;
}

// The offset is 3 plus the opcode length: 4 for a one-byte opcode and 5 for an 0xFF-prefixed one.
std::size_t payload_offset(device& d, CommandType command) { return 3 + d.command_code(command).size(); }

int send_with_password(device& d, const char* name, CommandType command, const byte_buffer& payload) {
    const int r = d.send_command(true, d.command_code(command), payload);
    if (r != err::ok) Logger::e(std::string(name) + " " + std::to_string(r));
    return r;
}

// The reader runs only after a successful send. When it does, finish's result becomes the return
// value, and a failed send or a failed finish is logged once with the same prefix.
int exchange_and_read(device& d, const char* name, CommandType command, const byte_buffer& payload,
                      const std::function<void(record_reader&)>& read) {
    int r = d.send_command(true, d.command_code(command), payload);
    if (r == err::ok) {
        record_reader in(d.first_reply(), payload_offset(d, command));
        read(in);
        r = in.finish(d);
    }
    if (r != err::ok) Logger::e(std::string(name) + " " + std::to_string(r));
    return r;
}

}  // namespace products
