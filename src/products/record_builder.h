#pragma once
// Building the legacy record payloads from checked input parameters, and reading records back
// from a reply into output parameters. Shared by the PLU, message and block handlers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/types.h"
#include "utils/byte_cursor.h"

class device;

namespace products {

// The two text encodings of the legacy records.
enum class text_form { win1251, utf8 };

enum class presence { required, optional };

// Widths of the fixed Windows-1251 fields.
constexpr std::size_t name_width = 28;
constexpr std::size_t rostest_width = 4;
constexpr std::size_t message_width = 50;

// A u16 counts the bytes of a UTF-8 text; a longer text is refused instead of being sent with a wrapped count.
constexpr std::size_t max_counted = 0xFFFF;

// A little-endian payload filled in payload order. Each checked field reads its parameter from the
// device's input map: -7 absent, -8 wrong kind, -104 out of range; nothing is appended on failure.
class record_builder {
public:
    explicit record_builder(device& d) : d_(d) {}

    int u8(ParamType p, std::uint32_t min, std::uint32_t max);
    int u16(ParamType p, std::uint32_t min, std::uint32_t max);
    int u24(ParamType p, std::uint32_t min, std::uint32_t max);
    int u32(ParamType p, std::uint32_t min, std::uint32_t max);
    // A group code: 0 to 9,999, or 65,535 for "no group". An absent optional one is 65,535.
    int group_code(presence need);
    // A text field in either form: fixed width through the Windows-1251 map (throws std::out_of_range
    // for a character the table lacks), or a u16-counted copy of a byte-array parameter.
    int text(ParamType p, text_form form, std::size_t width, presence need);

    void put_u8(std::uint32_t v);
    void put_u16(std::uint32_t v);
    void put_u24(std::uint32_t v);
    void put_u32(std::uint32_t v);
    void put(const byte_buffer& b);

    const byte_buffer& bytes() const { return out_; }
    byte_buffer take() { return std::move(out_); }

private:
    int checked(ParamType p, std::uint32_t min, std::uint32_t max, void (record_builder::*put)(std::uint32_t));

    device& d_;
    byte_buffer out_;
};

// Reads a record out of a reply into pending outputs; the outputs reach the output map only when
// the whole record was inside the reply (finish), so a short reply leaves no half-read record behind.
class record_reader {
public:
    // A null reply reads as "no reply".
    record_reader(const byte_buffer* reply, std::size_t offset);

    std::uint32_t u8();
    std::uint32_t u16();
    std::uint32_t u24();
    std::int32_t i32();
    byte_buffer raw(std::size_t n);
    void skip(std::size_t n);

    void int_u8(ParamType p) { add(p, static_cast<int>(u8())); }
    void int_u16(ParamType p) { add(p, static_cast<int>(u16())); }
    void int_u24(ParamType p) { add(p, static_cast<int>(u24())); }
    void int_i32(ParamType p) { add(p, i32()); }
    // Windows-1251: the full width, zero bytes left out, as a string; UTF-8: u16 n and n bytes, unchanged.
    void text(ParamType p, text_form form, std::size_t width);
    // A Windows-1251 text of the given length (clamped to what the reply holds).
    void win1251(ParamType p, std::size_t n);
    void bytes(ParamType p, std::size_t n) { add(p, raw(n)); }

    void add(ParamType p, int v) { pending_.push_back({p, v}); }
    void add(ParamType p, std::wstring v) { pending_.push_back({p, std::move(v)}); }
    void add(ParamType p, byte_buffer v) { pending_.push_back({p, std::move(v)}); }

    std::size_t remaining() const { return cursor_.remaining(); }
    // 0 and the outputs written; -1 without a reply, -101 when the record ran past the reply.
    int finish(device& d);

private:
    struct output {
        ParamType p;
        std::variant<int, std::wstring, byte_buffer> value;
    };
    static const byte_buffer empty_;
    bool has_reply_;
    byte_cursor cursor_;
    std::vector<output> pending_;
};

// Where a reply's payload starts: after STX, LEN, the opcode (one or two bytes) and the status byte.
std::size_t payload_offset(device& d, CommandType command);

// Sends `payload` with the password; logs "<name> <code>" when that fails.
int send_with_password(device& d, const char* name, CommandType command, const byte_buffer& payload);

// Sends a request whose reply is one record and reads it through `read`; the outputs are written only
// when the whole record was inside the first stored reply. Logs "<name> <code>" on any failure.
int exchange_and_read(device& d, const char* name, CommandType command, const byte_buffer& payload,
                      const std::function<void(record_reader&)>& read);

}  // namespace products
