// Bounded reading of reply payloads.

#include "protocol/reply_reader.h"

#include "errors/error_codes.h"
#include "utils/device_utils.h"

// Allocated with new and never freed, so it stays valid for the life of the process. A reader
// built without a reply points its cursor here.
const byte_buffer& reply_reader::empty_ = *new byte_buffer();

// With no frame, the cursor runs over the empty buffer from 0, so every read fails. has_reply_
// keeps this case apart from a short reply when error() is asked.
reply_reader::reply_reader(const byte_buffer* frame, std::size_t payload_at)
    : frame_(frame), payload_at_(payload_at), has_reply_(frame != nullptr), cursor_(frame ? *frame : empty_, frame ? payload_at : 0) {}

std::uint32_t reply_reader::u8() { return static_cast<std::uint32_t>(device_utils::parse_int32_from_byte(cursor_)); }
std::uint32_t reply_reader::u16() { return device_utils::parse_ushort_from_byte_array_le(cursor_); }
std::int32_t reply_reader::i16() { return static_cast<std::int16_t>(u16()); }
std::uint32_t reply_reader::u24() { return static_cast<std::uint32_t>(device_utils::parse_int32_from_3bytes_le(cursor_)); }
std::int32_t reply_reader::i32() { return device_utils::parse_int32_from_byte_array_le(cursor_); }

// For n == 0 it returns empty without touching the cursor. A run longer than what remains fails
// the cursor instead of reading part of it, and the reader then stays failed.
byte_buffer reply_reader::raw(std::size_t n) {
    if (n == 0) return {};
    if (n > cursor_.remaining()) {
        cursor_.fail();
        return {};
    }
    return device_utils::parse_byte_array_from_byte_array(cursor_, static_cast<int>(n));
}

// The count is read first; if it claims more bytes than remain, raw() fails the cursor and returns
// nothing.
byte_buffer reply_reader::counted(count_width w) { return raw(w == count_width::u8 ? u8() : u16()); }

byte_buffer reply_reader::rest() { return raw(cursor_.remaining()); }

// Only the advance matters; the pointer that take() hands back is discarded.
void reply_reader::skip(std::size_t n) {
    const std::byte* p = nullptr;
    cursor_.take(n, p);
}

// Windows-1251 reads exactly `width` bytes; UTF-8 keeps the bytes as a byte output, not a string.
void reply_reader::text(ParamType p, text_form form, std::size_t width) {
    if (form == text_form::win1251) {
        add(p, device_utils::parse_win1251_string_from_byte_array(cursor_, static_cast<int>(width)));
        return;
    }
    add(p, counted(count_width::u16));
}

// Because of the clamp, a short reply never fails the reader here: a 10-byte text with 4 bytes
// left reads those 4.
void reply_reader::win1251(ParamType p, std::size_t n) {
    if (n > cursor_.remaining()) n = cursor_.remaining();
    add(p, device_utils::parse_win1251_string_from_byte_array(cursor_, static_cast<int>(n)));
}

// A missing reply is tested first: without a frame the cursor has failed as well, and -1 must win
// over -101.
int reply_reader::error() const {
    if (!has_reply_) return err::no_connection;
    if (!cursor_) return err::bad_length;
    return err::ok;
}

// On error the outputs stay pending and nothing is written. On success the list is cleared, so a
// second finish() writes nothing again.
int reply_reader::finish(param_sink& out) {
    if (int r = error()) return r;
    for (auto& o : pending_) {
        if (auto* i = std::get_if<int>(&o.value))
            out.put_int(o.p, *i);
        else if (auto* s = std::get_if<std::wstring>(&o.value))
            out.put_string(o.p, *s);
        else
            out.put_bytes(o.p, std::get<byte_buffer>(o.value));
    }
    pending_.clear();
    return err::ok;
}

// Byte 1 of the frame is the length byte, and the bytes from 2 up to payload_at are counted as
// header. Example: payload_at 4 gives a header of 2, so a length byte of 10 announces 8 payload
// bytes. A length byte below the header gives 0.
std::size_t reply_reader::declared_size() const {
    if (!frame_ || frame_->size() < 2 || payload_at_ < 2) return 0;
    const auto len = std::to_integer<std::size_t>((*frame_)[1]);
    if (len == 0xFF) return remaining();
    const std::size_t header = payload_at_ - 2;  // opcode and status
    return len >= header ? len - header : 0;
}
