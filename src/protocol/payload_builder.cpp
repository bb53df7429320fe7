// Checked payload building.

#include "protocol/payload_builder.h"

#include "errors/error_codes.h"
#include "utils/codepage1251.h"
#include "utils/device_utils.h"

// A failed get_int passes its -7 or -8 through unchanged. The value is taken as unsigned 32-bit,
// so -1 becomes 0xFFFFFFFF and fails any max below that. `out` is written only on success, so a
// refused read leaves the caller's variable as it was.
int read_uint(param_source& in, ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t& out) {
    int value = 0;
    if (int r = in.get_int(p, value)) return r;
    const auto v = static_cast<std::uint32_t>(value);
    if (v < min || v > max) {
        in.report("parameter " + std::to_string(p) + " out of range: " + std::to_string(value));
        return err::bad_value;
    }
    out = v;
    return err::ok;
}

// Absence is tested with has() before any read, so a missing parameter gives `fallback` without
// checking it against min and max. A present parameter of the wrong kind still fails through
// read_uint.
int read_opt_uint(param_source& in, ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback,
                  std::uint32_t& out) {
    if (!in.has(p)) {
        out = fallback;
        return err::ok;
    }
    return read_uint(in, p, min, max, out);
}

// Keeps only the low byte: put_u8(0x1234) appends 0x34.
void payload_builder::put_u8(std::uint32_t v) { out_.push_back(static_cast<std::byte>(v & 0xFF)); }
// Low byte first: put_u16(0x1234) appends 34 12, and bits above 16 are dropped.
void payload_builder::put_u16(std::uint32_t v) {
    put_u8(v);
    put_u8(v >> 8);
}
// Three bytes, little-endian: 0x123456 appends 56 34 12, and the top byte of the value is lost.
void payload_builder::put_u24(std::uint32_t v) {
    put_u16(v);
    put_u8(v >> 16);
}
// Low half first, each half itself little-endian: 0x11223344 appends 44 33 22 11.
void payload_builder::put_u32(std::uint32_t v) {
    put_u16(v);
    put_u16(v >> 16);
}
void payload_builder::put(const byte_buffer& b) { out_.insert(out_.end(), b.begin(), b.end()); }

// A u8 count holds at most 255 bytes and a u16 count at most 65535. The size is checked before
// anything is put, so a refusal leaves the payload as it was. Example: 300 bytes are refused with
// count_width::u8; with u16 they append 2C 01 and then the 300 bytes.
int payload_builder::put_counted(const byte_buffer& b, count_width w, const std::string& what) {
    const std::size_t limit = w == count_width::u8 ? 0xFF : 0xFFFF;
    if (b.size() > limit) {
        in_.report(what + " is " + std::to_string(b.size()) + " bytes, more than its count can hold");
        return err::bad_value;
    }
    if (w == count_width::u8)
        put_u8(static_cast<std::uint32_t>(b.size()));
    else
        put_u16(static_cast<std::uint32_t>(b.size()));
    put(b);
    return err::ok;
}

// Reads and range-checks first, then appends through the member pointer the caller chose, so a
// failed read appends nothing and the width is fixed by the public wrapper.
int payload_builder::checked(ParamType p, std::uint32_t min, std::uint32_t max, void (payload_builder::*put)(std::uint32_t)) {
    std::uint32_t v = 0;
    if (int r = read_uint(in_, p, min, max, v)) return r;
    (this->*put)(v);
    return err::ok;
}

// As checked(), except that the fallback for an absent parameter is appended at the same width,
// and it skips the range check.
int payload_builder::optional(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback,
                              void (payload_builder::*put)(std::uint32_t)) {
    std::uint32_t v = 0;
    if (int r = read_opt_uint(in_, p, min, max, fallback, v)) return r;
    (this->*put)(v);
    return err::ok;
}

int payload_builder::u8(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &payload_builder::put_u8); }
int payload_builder::u16(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &payload_builder::put_u16); }
int payload_builder::u24(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &payload_builder::put_u24); }
int payload_builder::u32(ParamType p, std::uint32_t min, std::uint32_t max) { return checked(p, min, max, &payload_builder::put_u32); }
int payload_builder::opt_u8(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback) {
    return optional(p, min, max, fallback, &payload_builder::put_u8);
}
int payload_builder::opt_u16(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback) {
    return optional(p, min, max, fallback, &payload_builder::put_u16);
}
int payload_builder::opt_u32(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback) {
    return optional(p, min, max, fallback, &payload_builder::put_u32);
}

// In Windows-1251 form the field is always `width` bytes. A shorter string is padded with zero
// bytes, and an absent optional parameter gives an all-zero field. Example: two characters in a
// 4-wide field append their two mapped bytes and then 00 00. The UTF-8 form ignores `width`.
int payload_builder::text(ParamType p, text_form form, std::size_t width, presence need) {
    if (form == text_form::win1251) {
        std::wstring s;
        if (!(need == presence::optional && !in_.has(p))) {
            if (int r = in_.get_string(p, s)) return r;
        }
        // Characters past the width are neither sent nor checked.
        byte_buffer field(width, std::byte{0});
        for (std::size_t i = 0; i < width && i < s.size(); ++i) field[i] = win1251_convertor.map().at(s[i]);
        put(field);
        return err::ok;
    }
    // Every form other than win1251 takes the parameter as raw bytes with a u16 count in front.
    return counted_bytes(p, count_width::u16, need);
}

// An absent optional parameter leaves `b` empty, so only a zero count is put.
int payload_builder::counted_bytes(ParamType p, count_width w, presence need) {
    byte_buffer b;
    if (!(need == presence::optional && !in_.has(p))) {
        if (int r = in_.get_bytes(p, b)) return r;
    }
    return put_counted(b, w, "text of parameter " + std::to_string(p));
}

// The string is converted through device_utils before counting, so the count and the limit apply
// to the converted bytes rather than to the characters.
int payload_builder::counted_string(ParamType p, count_width w, presence need) {
    std::wstring s;
    if (!(need == presence::optional && !in_.has(p))) {
        if (int r = in_.get_string(p, s)) return r;
    }
    return put_counted(device_utils::parse_byte_array_from_string(device_utils::str(s)), w,
                       "text of parameter " + std::to_string(p));
}
