#pragma once
// The in-memory log: a stream whose buffer keeps only the newest records.

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class RingBufferStream : public std::ostream {
public:
    static constexpr std::size_t default_bound = 0xA00000;  // 10 MiB kept at most after each record
    static constexpr std::size_t default_step = 0x100000;   // dropped from the front per step

    // A circular buffer: trimming moves where the text starts, never the text itself.
    class RingBuffer : public std::streambuf {
    public:
        RingBuffer(std::size_t bound, std::size_t step);
        std::size_t size() const { return size_; }
        // The kept text, oldest first.
        std::string str() const;

    protected:
        // Runs on every flush: trims the front back under the bound.
        int sync() override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int_type overflow(int_type c) override;

    private:
        char at(std::size_t i) const { return data_[(head_ + i) % data_.size()]; }
        // Makes room for `more` bytes after the kept text; the text starts at 0 afterwards.
        void grow(std::size_t more);

        std::size_t bound_;
        std::size_t step_;
        std::vector<char> data_;
        std::size_t head_ = 0;  // where the oldest kept byte is
        std::size_t size_ = 0;
    };

    explicit RingBufferStream(std::size_t bound = default_bound, std::size_t step = default_step);
    RingBufferStream(const RingBufferStream&) = delete;
    RingBufferStream& operator=(const RingBufferStream&) = delete;

    // A copy of the buffer; callers serialise this with the writer themselves.
    std::string contents() const;

private:
    RingBuffer buffer_;
};
