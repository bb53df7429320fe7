#include "log/ring_buffer_stream.h"

#include <algorithm>

RingBufferStream::RingBuffer::RingBuffer(std::size_t bound, std::size_t step)
    : std::stringbuf(std::ios_base::in | std::ios_base::out | std::ios_base::ate),
      bound_(bound),
      step_(std::max<std::size_t>(step, 1)) {}

std::size_t RingBufferStream::RingBuffer::size() const {
    // Only ever appended to, so the put pointer marks the end of the text.
    return pptr() ? static_cast<std::size_t>(pptr() - pbase()) : 0;
}

int RingBufferStream::RingBuffer::sync() {
    const std::size_t total = size();
    if (total <= bound_) {
        return 0;
    }
    std::size_t cut = 0;
    while (total - cut > bound_) {
        cut += std::min(total - cut, step_);
    }
    std::string text = str();
    // Java gets this text as UTF-8: never start inside a record (or inside a character).
    if (cut < text.size() && text[cut - 1] != '\n') {
        const std::size_t lf = text.find('\n', cut);
        cut = lf == std::string::npos ? text.size() : lf + 1;
    }
    text.erase(0, cut);
    str(text);
    // Later records go after the kept text, not over its front.
    pubseekoff(0, std::ios_base::end, std::ios_base::out);
    return 0;
}

RingBufferStream::RingBufferStream(std::size_t bound, std::size_t step)
    : std::ostream(nullptr), buffer_(bound, step) {
    rdbuf(&buffer_);
}

std::string RingBufferStream::contents() const {
    return buffer_.str();
}
