#pragma once
// Stateless byte and text helpers: little-endian fields, counted texts, UTF-8 <-> wide text.

#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "utils/byte_cursor.h"

namespace device_utils {

// Readers at a cursor. Each advances the cursor by what it reads; when the bytes are not there the
// cursor fails (see byte_cursor) and the reader returns 0 / empty.
int parse_int32_from_byte(byte_cursor& cursor);                      // 1 byte, 0..255
std::uint16_t parse_ushort_from_byte_array_le(byte_cursor& cursor);  // 2 bytes
int parse_int32_from_3bytes_le(byte_cursor& cursor);                 // 3 bytes, zero-extended
std::int32_t parse_int32_from_byte_array_le(byte_cursor& cursor);    // 4 bytes, signed
std::string parse_string_from_byte_array(byte_cursor& cursor, int n);          // zero bytes left out
std::wstring parse_win1251_string_from_byte_array(byte_cursor& cursor, int n); // through codepage1251
byte_buffer parse_byte_array_from_byte_array(byte_cursor& cursor, int n);      // unchanged

// Whole-buffer and whole-text conversions.
std::string parse_string_from_byte_array(const byte_buffer& buffer);
byte_buffer parse_byte_array_from_string(const std::string& text);
std::string parse_date_string_from_byte_array(const byte_buffer& buffer);  // "dd-mm-yy" of 3 bytes
std::wstring wstr(const std::string& utf8);   // never fails: prints "wstr err: " and keeps the valid prefix
std::string str(const std::wstring& wide);    // never fails: prints "str error: " and keeps the valid prefix
std::string convert_ansi_to_utf8(const std::string& text);
// True when the bytes are valid UTF-8 and hold no zero byte: a text that can go into a JSON document as it is.
bool is_utf8_text(const byte_buffer& bytes);
// Every `from` replaced by `to`, left to right, never inside text already inserted.
void replace(std::string& text, const std::string& from, const std::string& to);
wchar_t* utf8_string_to_wchar_t_only_for_windows(const std::string& text);  // caller delete[]s

// Writers, little-endian. The 4-byte writer takes a fixed 32-bit value so that it is 4 bytes on every build.
byte_buffer convert_to_bytes_le(std::uint16_t value);
byte_buffer convert_to_bytes_le(std::uint32_t value);
byte_buffer convert_to_bytes_le(std::int64_t value);

// Hex dump of the first `limit` bytes, each "%02X ".
std::string hex_dump(const byte_buffer& buffer, std::size_t limit = 100);
std::string hex_dump(const std::byte* data, std::size_t size, std::size_t limit = 100);

}  // namespace device_utils
