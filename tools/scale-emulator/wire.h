// Little-endian helpers and frame handling of the emulator. Deliberately its own code: the
// library's framing must be checked against an independent reading of the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scale_emulator.h"

namespace emu::wire {

constexpr std::uint8_t stx = 0x02;
constexpr std::uint8_t long_len = 0xFF;      // LEN when more than 254 bytes follow it
constexpr std::uint8_t two_byte_op = 0xFF;   // first byte of a two-byte opcode

void put_u8(bytes& b, std::uint8_t v);
void put_u16(bytes& b, std::uint16_t v);
void put_u24(bytes& b, std::uint32_t v);
void put_u32(bytes& b, std::uint32_t v);
void put_counted(bytes& b, const bytes& text);  // u16 n, then n bytes

// A bounded reader over a byte run: every read past the end fails and leaves it failed.
class reader {
public:
    reader(const bytes& b, std::size_t pos = 0) : b_(b), pos_(pos) {}
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u24();
    std::uint32_t u32();
    bytes take(std::size_t n);
    bytes counted();  // u16 n, then n bytes
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return ok_ ? b_.size() - pos_ : 0; }
    bool at_end() const { return ok_ && pos_ == b_.size(); }

private:
    bool need(std::size_t n);
    std::uint32_t le(std::size_t n);
    const bytes& b_;
    std::size_t pos_;
    bool ok_ = true;
};

// LEN as a sender writes it for a frame of `size` bytes.
std::uint8_t len_byte(std::size_t size);

// STX present, and LEN equal to the number of bytes after it (0xFF only when more than 254).
bool frame_checks(const bytes& frame);

// The opcode at offset 2: one byte, or FF and the next byte. Empty when the frame is too short.
bytes opcode_of(const bytes& frame);

// STX, LEN, opcode, status, payload.
bytes build_reply(const bytes& opcode, std::uint8_t status, const bytes& payload);

}  // namespace emu::wire
