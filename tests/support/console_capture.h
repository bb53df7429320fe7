#pragma once
// Collects what the library writes to standard output while it lives, through the library's own hook.
// The library writes only to the standard output the log found at its set-up: a capture that put a file
// of its own on descriptor 1 afterwards would get nothing.

#include <cstddef>
#include <mutex>
#include <string>

#include "base/standard_output.h"

class console_capture {
public:
    console_capture() {
        const std::lock_guard<std::mutex> lock(guard());
        collected().clear();
        standard_output::diverted().store(&append, std::memory_order_release);
    }
    ~console_capture() { standard_output::diverted().store(nullptr, std::memory_order_release); }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    // What was written so far; the capture ends.
    std::string stop() {
        standard_output::diverted().store(nullptr, std::memory_order_release);
        const std::lock_guard<std::mutex> lock(guard());
        return collected();
    }

private:
    static std::mutex& guard() {
        static std::mutex m;
        return m;
    }
    static std::string& collected() {
        static std::string text;
        return text;
    }
    static void append(const char* text, std::size_t size) {
        const std::lock_guard<std::mutex> lock(guard());
        collected().append(text, size);
    }
};
