/*
 * Keeps only the newest text written to a stream, in a circular character buffer that the stream
 * owns. Writes go after the kept text, at (head_ + size_) modulo the capacity. When they do not
 * fit, grow copies the text to the start of a larger vector. Each flush calls sync, which moves
 * head_ forward so the bound holds and the kept text starts after a newline. str joins the up to
 * two wrapped pieces in order.
 */
#include "log/ring_buffer_stream.h"

#include <algorithm>

RingBufferStream::RingBuffer::RingBuffer(std::size_t bound, std::size_t step)
    : bound_(bound), step_(std::max<std::size_t>(step, 1)) {}

std::string RingBufferStream::RingBuffer::str() const {
    std::string text;
    if (size_ == 0) return text;
    text.reserve(size_);
    const std::size_t first = std::min(size_, data_.size() - head_);
    text.append(data_.data() + head_, first);
    text.append(data_.data(), size_ - first);
    return text;
}

void RingBufferStream::RingBuffer::grow(std::size_t more) {
    // Up to bound + step in one go when that is enough: the usual load never grows it again.
    const std::size_t wanted = std::max(size_ + more, std::min(std::max<std::size_t>(2 * data_.size(), 4096), bound_ + step_));
    std::vector<char> bigger(wanted);
    const std::string text = str();
    std::copy(text.begin(), text.end(), bigger.begin());
    data_.swap(bigger);
    head_ = 0;
}

std::streamsize RingBufferStream::RingBuffer::xsputn(const char* text, std::streamsize count) {
    if (count <= 0) return 0;
    const auto n = static_cast<std::size_t>(count);
    // This also catches the first write, when data_ is still empty, so the modulo below never
    // divides by zero.
    if (size_ + n > data_.size()) grow(n);
    const std::size_t tail = (head_ + size_) % data_.size();
    const std::size_t first = std::min(n, data_.size() - tail);
    std::copy(text, text + first, data_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(text + first, text + n, data_.begin());
    size_ += n;
    return count;
}

RingBufferStream::RingBuffer::int_type RingBufferStream::RingBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

int RingBufferStream::RingBuffer::sync() {
    if (size_ <= bound_) {
        return 0;
    }
    std::size_t cut = 0;
    // For example, with bound 10, step 4 and size 17, cut goes to 4 and then to 8, keeping 9
    // bytes.
    while (size_ - cut > bound_) {
        cut += std::min(size_ - cut, step_);
    }
    // Java gets this text as UTF-8: never start inside a record (or inside a character).
    if (cut < size_ && at(cut - 1) != '\n') {
        while (cut < size_ && at(cut) != '\n') ++cut;
        cut = cut < size_ ? cut + 1 : size_;
    }
    head_ = (head_ + cut) % data_.size();
    size_ -= cut;
    return 0;
}

RingBufferStream::RingBufferStream(std::size_t bound, std::size_t step)
    : std::ostream(nullptr), buffer_(bound, step) {
    // The ostream base is built before buffer_, so the buffer is attached only once it exists.
    rdbuf(&buffer_);
}

std::string RingBufferStream::contents() const {
    return buffer_.str();
}
