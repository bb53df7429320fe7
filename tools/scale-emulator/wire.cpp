/*
 * Encodes and decodes the emulator's little-endian wire format. The put_ helpers append values low
 * byte first, and reader reads them back with bounds checks whose failure sticks. The frame
 * helpers compute LEN, check incoming frames, pull out the opcode and build replies. decode_1251
 * turns Windows-1251 text into UTF-8.
 */
#include "wire.h"

namespace emu::wire {

void put_u8(bytes& b, std::uint8_t v) { b.push_back(v); }

void put_u16(bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u24(bytes& b, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void put_u32(bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void put_counted(bytes& b, const bytes& text) {
    put_u16(b, static_cast<std::uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

bool reader::need(std::size_t n) {
    // Testing size < pos before subtracting keeps an out-of-range start from wrapping. Once
    // failed, every later read returns zero or empty.
    if (!ok_ || b_.size() < pos_ || b_.size() - pos_ < n) ok_ = false;
    return ok_;
}

std::uint8_t reader::u8() {
    if (!need(1)) return 0;
    return b_[pos_++];
}

std::uint16_t reader::u16() {
    if (!need(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t reader::le(std::size_t n) {
    if (!need(n)) return 0;
    std::uint32_t v = 0;
    // Walks from the highest byte down, so bytes 01 02 03 read as 0x030201.
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | b_[pos_ + i];
    pos_ += n;
    return v;
}

std::uint32_t reader::u24() { return le(3); }

std::uint32_t reader::u32() { return le(4); }

bytes reader::take(std::size_t n) {
    if (!need(n)) return {};
    bytes out(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
}

bytes reader::counted() {
    std::uint16_t n = u16();
    return take(n);
}

std::uint8_t len_byte(std::size_t size) {
    // LEN counts the bytes after STX and LEN: a 10-byte frame gets 8, a 300-byte frame gets 0xFF.
    // A size below 2 wraps around and also gets 0xFF.
    return size - 2 <= 254 ? static_cast<std::uint8_t>(size - 2) : long_len;
}

bool frame_checks(const bytes& frame) {
    if (frame.size() < 3 || frame[0] != stx) return false;
    std::size_t after = frame.size() - 2;
    // With LEN 0xFF the frame's true length comes only from its byte count, so any frame longer
    // than 256 bytes passes.
    if (frame[1] == long_len) return after > 254;
    return frame[1] == after;
}

bytes opcode_of(const bytes& frame) {
    if (frame.size() < 3) return {};
    // FF starts a two-byte opcode and needs a fourth byte: FF 11 gives {FF, 11}.
    if (frame[2] != two_byte_op) return {frame[2]};
    if (frame.size() < 4) return {};
    return {frame[2], frame[3]};
}

bytes build_reply(const bytes& opcode, std::uint8_t status, const bytes& payload) {
    bytes r;
    r.reserve(3 + opcode.size() + payload.size());
    r.push_back(stx);
    // A placeholder, patched once the whole reply size is known.
    r.push_back(0);
    r.insert(r.end(), opcode.begin(), opcode.end());
    r.push_back(status);
    r.insert(r.end(), payload.begin(), payload.end());
    r[1] = len_byte(r.size());
    return r;
}

}  // namespace emu::wire

namespace emu {

namespace {
// Covers code points below 0x10000 in one to three bytes: 0x0410 gives D0 90.
void put_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string decode_1251(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = p[i];
        // Zero bytes are dropped, so a zero-padded fixed-width field decodes to its text alone.
        if (c == 0) continue;
        // Bytes 0x80 to 0xBF other than 0xA8 and 0xB8 become U+FFFD.
        if (c < 0x80)
            put_utf8(s, c);
        else if (c >= 0xC0)
            put_utf8(s, 0x0410u + (c - 0xC0u));  // А..я run on in both tables
        else if (c == 0xA8)
            put_utf8(s, 0x0401);  // Ё
        else if (c == 0xB8)
            put_utf8(s, 0x0451);  // ё
        else
            put_utf8(s, 0xFFFD);
    }
    return s;
}

}  // namespace emu
