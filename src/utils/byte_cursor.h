#pragma once
// A read position over bytes that came from outside (a scale's reply).
// Reading past the end never touches memory outside the buffer: the cursor fails and stays failed,
// every later read yields zeros, and the caller turns !ok() into a reply-length error.

#include <cstddef>

#include "base/types.h"

class byte_cursor {
public:
    explicit byte_cursor(const byte_buffer& buffer, std::size_t position = 0)
        : data_(buffer.data()), size_(buffer.size()), pos_(position <= buffer.size() ? position : buffer.size()),
          ok_(position <= buffer.size()) {}

    // Points p at the next n bytes and moves past them; false (and failed from now on) when fewer remain.
    bool take(std::size_t n, const std::byte*& p) {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            p = nullptr;
            return false;
        }
        p = data_ + pos_;
        pos_ += n;
        return true;
    }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    void fail() { ok_ = false; }

private:
    const std::byte* data_;
    std::size_t size_;
    std::size_t pos_;
    bool ok_;
};
