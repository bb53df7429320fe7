#pragma once
// A request payload in little-endian order, filled in payload order from checked input parameters:
// -7 absent, -8 wrong kind, -104 out of range (upper bounds compare as unsigned 32-bit, so a negative
// value fails them). Nothing is appended by a check that fails.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/param_io.h"
#include "base/types.h"

// The two text encodings of the legacy records.
enum class text_form { win1251, utf8 };
enum class presence { required, optional };

// Counted runs: the width of the count in front of them.
enum class count_width { u8 = 1, u16 = 2 };

class payload_builder {
public:
    explicit payload_builder(param_source& in) : in_(in) {}

    int u8(ParamType p, std::uint32_t min, std::uint32_t max);
    int u16(ParamType p, std::uint32_t min, std::uint32_t max);
    int u24(ParamType p, std::uint32_t min, std::uint32_t max);
    int u32(ParamType p, std::uint32_t min, std::uint32_t max);
    // As the above, but an absent parameter puts `fallback` (a wrong kind is still -8).
    int opt_u8(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback);
    int opt_u16(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback);
    int opt_u32(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback);

    // A fixed-width Windows-1251 field (a character the code page lacks throws std::out_of_range),
    // or a u16-counted copy of a byte-array parameter.
    int text(ParamType p, text_form form, std::size_t width, presence need);
    // A counted copy of a byte-array parameter; -104 when the count cannot hold it.
    int counted_bytes(ParamType p, count_width w, presence need = presence::required);
    // A counted UTF-8 copy of a string parameter; -104 when the count cannot hold it.
    int counted_string(ParamType p, count_width w, presence need = presence::required);

    void put_u8(std::uint32_t v);
    void put_u16(std::uint32_t v);
    void put_u24(std::uint32_t v);
    void put_u32(std::uint32_t v);
    void put(const byte_buffer& b);
    // A run with its count in front; -104 (and nothing put) when the count cannot hold it.
    int put_counted(const byte_buffer& b, count_width w, const std::string& what);

    param_source& source() { return in_; }
    const byte_buffer& bytes() const { return out_; }
    byte_buffer take() { return std::move(out_); }

private:
    int checked(ParamType p, std::uint32_t min, std::uint32_t max, void (payload_builder::*put)(std::uint32_t));
    int optional(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback,
                 void (payload_builder::*put)(std::uint32_t));

    param_source& in_;
    byte_buffer out_;
};

// A checked read of one unsigned input: -7, -8 or -104 as above.
int read_uint(param_source& in, ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t& out);
// As read_uint, but an absent parameter gives `fallback`.
int read_opt_uint(param_source& in, ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback,
                  std::uint32_t& out);
