// Little-endian fields, counted runs of bytes, the date text and the hex dump.

#include "utils/device_utils.h"

#include <cstdio>

#include "utils/codepage1251.h"

namespace device_utils {

namespace {

// Reads `size` bytes as an unsigned little-endian number; 0 when they are not there.
std::uint32_t read_le(byte_cursor& cursor, std::size_t size) {
    const std::byte* p = nullptr;
    if (!cursor.take(size, p)) return 0;
    std::uint32_t value = 0;
    // Walks from the last byte down, so the highest-addressed byte ends up most significant: with
    // size 2, bytes 34 12 give 0x12 at i=1, then 0x1234 at i=0.
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | std::to_integer<std::uint32_t>(p[i]);
    return value;
}

template <typename Unsigned>
byte_buffer write_le(Unsigned value) {
    // Produces exactly sizeof(Unsigned) bytes, lowest first: the uint16_t 0x1234 gives 34 12.
    byte_buffer out(sizeof(Unsigned));
    for (auto& b : out) {
        b = static_cast<std::byte>(value & 0xFF);
        // The shift promotes narrow types to int, and the cast brings the value back to the
        // unsigned type before the next round.
        value = static_cast<Unsigned>(value >> 8);
    }
    return out;
}

// Takes a counted run; nullptr for a count of 0 or less (cursor untouched) or when the run is cut short.
const std::byte* take_counted(byte_cursor& cursor, int n) {
    const std::byte* p = nullptr;
    if (n <= 0) return nullptr;
    cursor.take(static_cast<std::size_t>(n), p);
    return p;
}

// Drops every zero byte wherever it is, not only a trailing terminator, so the bytes A 0 B give
// "AB" and the text can be shorter than n.
std::string without_zeros(const std::byte* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != std::byte{0}) out.push_back(static_cast<char>(p[i]));
    return out;
}

}  // namespace

int parse_int32_from_byte(byte_cursor& cursor) { return static_cast<int>(read_le(cursor, 1)); }

std::uint16_t parse_ushort_from_byte_array_le(byte_cursor& cursor) {
    return static_cast<std::uint16_t>(read_le(cursor, 2));
}

// Zero-extended three bytes give 0..16777215 and never a negative number.
int parse_int32_from_3bytes_le(byte_cursor& cursor) { return static_cast<int>(read_le(cursor, 3)); }

std::int32_t parse_int32_from_byte_array_le(byte_cursor& cursor) {
    // On the usual two's-complement builds, a top byte of 0x80 or more comes back negative: FF FF
    // FF FF reads as -1.
    return static_cast<std::int32_t>(read_le(cursor, 4));
}

std::string parse_string_from_byte_array(byte_cursor& cursor, int n) {
    const std::byte* p = take_counted(cursor, n);
    return p ? without_zeros(p, static_cast<std::size_t>(n)) : std::string();
}

std::wstring parse_win1251_string_from_byte_array(byte_cursor& cursor, int n) {
    std::wstring out;
    const std::byte* p = take_counted(cursor, n);
    if (!p) return out;
    for (int i = 0; i < n; ++i)
        if (p[i] != std::byte{0}) out.push_back(codepage1251[std::to_integer<std::size_t>(p[i])]);
    return out;
}

byte_buffer parse_byte_array_from_byte_array(byte_cursor& cursor, int n) {
    const std::byte* p = take_counted(cursor, n);
    // Copies exactly n bytes, zeros included.
    return p ? byte_buffer(p, p + n) : byte_buffer();
}

std::string parse_string_from_byte_array(const byte_buffer& buffer) {
    return without_zeros(buffer.data(), buffer.size());
}

byte_buffer parse_byte_array_from_string(const std::string& text) {
    byte_buffer out(text.size());
    // Each char is copied byte for byte, with no change of encoding.
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::byte>(text[i]);
    return out;
}

std::string parse_date_string_from_byte_array(const byte_buffer& buffer) {
    // Any size other than exactly 3 gives empty text.
    if (buffer.size() != 3) return {};
    char text[16];
    // Prints the bytes in stored order as decimals of at least two digits: {5, 12, 24} gives
    // "05-12-24". Even 255-255-255 takes only 11 characters, so 16 fits.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", std::to_integer<int>(buffer[0]),
                  std::to_integer<int>(buffer[1]), std::to_integer<int>(buffer[2]));
    return text;
}

byte_buffer convert_to_bytes_le(std::uint16_t value) { return write_le(value); }
byte_buffer convert_to_bytes_le(std::uint32_t value) { return write_le(value); }
// Goes through the unsigned type so the shifts are well defined for negative values: -1 becomes
// eight FF bytes.
byte_buffer convert_to_bytes_le(std::int64_t value) { return write_le(static_cast<std::uint64_t>(value)); }

std::string hex_dump(const std::byte* data, std::size_t size, std::size_t limit) {
    const std::size_t count = size < limit ? size : limit;
    static const char digits[] = "0123456789ABCDEF";
    // Each byte takes three characters, two digits and a space, so the text ends in a space. A
    // count of 0 gives an empty string.
    std::string out(count * 3, ' ');
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned value = std::to_integer<unsigned>(data[i]);
        // The high nibble comes first: 0xAB gives "AB ".
        out[3 * i] = digits[value >> 4];
        out[3 * i + 1] = digits[value & 0xF];
    }
    return out;
}

std::string hex_dump(const byte_buffer& buffer, std::size_t limit) { return hex_dump(buffer.data(), buffer.size(), limit); }

}  // namespace device_utils
