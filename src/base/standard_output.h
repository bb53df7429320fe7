#pragma once
// The library's text reaches standard output in one system call per text. Through stdio (and so
// std::cout) a text larger than the C library's 4 KiB buffer leaves in pieces, and a line the host
// writes meanwhile lands between them, inside a record.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace standard_output {

// Where the texts go instead while a test watches each write; nullptr (always, outside tests): standard output.
using sink = void (*)(const char* text, std::size_t size);
inline std::atomic<sink>& diverted() {
    static std::atomic<sink> to{nullptr};
    return to;
}

// Writes `text` in one system call, more only when the system takes part of it (or a signal cuts in).
inline void write_whole(const char* text, std::size_t size) {
    if (const sink to = diverted().load(std::memory_order_acquire)) {
        to(text, size);
        return;
    }
    // What the host printed through stdio and has not flushed yet goes first, so its lines keep their order.
    try {
        std::cout.flush();
    } catch (...) {
    }
    std::fflush(stdout);
#ifdef _WIN32
    // The handle the process has now, not descriptor 1 of the runtime this DLL uses: the host (a JVM with a
    // runtime of its own) may have set another since. Each "\n" goes out as "\r\n", as through std::cout.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    std::string lines;
    try {
        lines.reserve(size + size / 16 + 16);
        for (std::size_t k = 0; k < size; ++k) {
            if (text[k] == '\n') lines += '\r';
            lines += text[k];
        }
    } catch (...) {
        return;
    }
    const char* at = lines.data();
    std::size_t left = lines.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(out, at, chunk, &written, nullptr) || written == 0) return;
        at += written;
        left -= written;
    }
#else
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (written == 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
#endif
}

inline void write_whole(const std::string& text) { write_whole(text.data(), text.size()); }

}  // namespace standard_output
