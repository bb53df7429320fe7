#pragma once
// The in-memory log: a stream whose buffer keeps only the newest records.

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>

class RingBufferStream : public std::ostream {
public:
    static constexpr std::size_t default_bound = 0xA00000;  // 10 MiB kept at most after each record
    static constexpr std::size_t default_step = 0x100000;   // dropped from the front per step

    class RingBuffer : public std::stringbuf {
    public:
        RingBuffer(std::size_t bound, std::size_t step);
        std::size_t size() const;

    protected:
        // Runs on every flush: trims the front back under the bound.
        int sync() override;

    private:
        std::size_t bound_;
        std::size_t step_;
    };

    explicit RingBufferStream(std::size_t bound = default_bound, std::size_t step = default_step);
    RingBufferStream(const RingBufferStream&) = delete;
    RingBufferStream& operator=(const RingBufferStream&) = delete;

    // A copy of the buffer; callers serialise this with the writer themselves.
    std::string contents() const;

private:
    RingBuffer buffer_;
};
