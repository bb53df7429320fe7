#pragma once
// Records the library left out of standard output: once this much waited for a host thread holding
// stdout's lock, later batches are left out, and the text that waited goes out in one write. So a run
// of records missing there may only follow that much of the library's text with no host text in it.

#include <cstddef>

namespace fixture {

constexpr std::size_t console_wait_bound = 0x10000;

// The library's text on standard output since the last break (host text, or whatever shows that a new
// write began).
class one_piece_text {
public:
    void broken() { broken_ = true; }
    // A line of `size` bytes without its ending.
    void line(std::size_t size) {
        bytes_ = (broken_ ? 0 : bytes_) + size + 1;
        broken_ = false;
    }
    std::size_t bytes() const { return bytes_; }
    bool may_precede_left_out_records() const { return bytes_ >= console_wait_bound; }

private:
    std::size_t bytes_ = 0;
    bool broken_ = true;
};

}  // namespace fixture
