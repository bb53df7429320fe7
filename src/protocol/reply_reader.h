#pragma once
// Reads a scale's reply payload into pending outputs. Reading past the end never touches memory outside
// the reply: the reader fails and stays failed. The outputs reach the output map only in finish(), and
// only when every read was inside the reply, so a short reply leaves no half-read record behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/param_io.h"
#include "protocol/payload_builder.h"
#include "base/types.h"
#include "utils/byte_cursor.h"

class reply_reader {
public:
    // `frame` is the whole reply (null: no reply); the payload starts at `payload_at`.
    reply_reader(const byte_buffer* frame, std::size_t payload_at);

    std::uint32_t u8();
    std::uint32_t u16();
    std::int32_t i16();
    std::uint32_t u24();
    std::int32_t i32();
    std::uint32_t u32() { return static_cast<std::uint32_t>(i32()); }
    byte_buffer raw(std::size_t n);
    // A run with its count in front.
    byte_buffer counted(count_width w);
    // Everything up to the end of the reply.
    byte_buffer rest();
    void skip(std::size_t n);

    void int_u8(ParamType p) { add(p, static_cast<int>(u8())); }
    void int_u16(ParamType p) { add(p, static_cast<int>(u16())); }
    void int_i16(ParamType p) { add(p, i16()); }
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

    // Reads `count` records through `read`, stopping at the first that runs past the reply; a count
    // larger than the bytes left cannot be honest, so it fails at once instead of looping on.
    template <class F>
    void repeat(std::size_t count, std::size_t min_record_size, F&& read) {
        if (min_record_size && count > remaining() / min_record_size) {
            cursor_.fail();
            return;
        }
        for (std::size_t i = 0; i < count && ok(); ++i) read(*this);
    }

    // The payload size the frame's length byte announces (LEN counts opcode and status too); a length
    // byte of 0xFF stands for a frame too long to count, and then the rest of the reply is the payload.
    std::size_t declared_size() const;

    bool has_reply() const { return has_reply_; }
    bool ok() const { return has_reply_ && cursor_.ok(); }
    std::size_t remaining() const { return cursor_.remaining(); }
    // 0 while every read fitted; -1 without a reply, -101 when a read ran past the reply.
    int error() const;
    // error(), and on 0 the pending outputs written to `out`.
    int finish(param_sink& out);

private:
    struct output {
        ParamType p;
        std::variant<int, std::wstring, byte_buffer> value;
    };
    static const byte_buffer& empty_;
    const byte_buffer* frame_;
    std::size_t payload_at_;
    bool has_reply_;
    byte_cursor cursor_;
    std::vector<output> pending_;
};
