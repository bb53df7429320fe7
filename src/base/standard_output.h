#pragma once
// The library's text reaches standard output in one system call per text. Through stdio (and so
// std::cout) a text larger than the C library's 4 KiB buffer leaves in pieces, and a line the host
// writes meanwhile lands between them, inside a record.
//
// Standard output is the host's: once the host has closed it, the next descriptor the library opens
// (a scale's connection, a file being fetched, the log file) takes its number, and text written there
// would go to the scale or into the file. So the file it holds is noted when the log is set up, and a
// text goes out only while it still holds that file.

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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace standard_output {

// Where the texts go instead while a test watches each write; nullptr (always, outside tests): standard output.
using sink = void (*)(const char* text, std::size_t size);
inline std::atomic<sink>& diverted() {
    static std::atomic<sink> to{nullptr};
    return to;
}

// What standard output held when the log was set up. The fields are written once, before `state` says
// noted (and read only after), and nothing here is destroyed at exit.
struct noted_output {
    enum : int { unnoted, noted, closed };
    std::atomic<int> state{unnoted};
#ifdef _WIN32
    HANDLE handle = nullptr;
    DWORD type = FILE_TYPE_UNKNOWN;
    DWORD volume = 0, index_high = 0, index_low = 0;
#else
    dev_t device = 0;
    ino_t inode = 0;
#endif
};
inline noted_output& noted() {
    static noted_output output;
    return output;
}

#ifdef _WIN32
// A disk file is told apart by its volume and index; a handle of another type by its value and type.
inline bool disk_identity(HANDLE h, DWORD& volume, DWORD& high, DWORD& low) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    high = info.nFileIndexHigh;
    low = info.nFileIndexLow;
    return true;
}
#endif

// Notes the file standard output holds now; the first call alone counts, and calls come one at a time
// (the log's set-up). Without a standard output the library never writes there.
inline void note_current() {
    noted_output& n = noted();
    if (n.state.load(std::memory_order_acquire) != noted_output::unnoted) return;
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        n.state.store(noted_output::closed, std::memory_order_release);
        return;
    }
    const DWORD type = GetFileType(out);
    DWORD volume = 0, high = 0, low = 0;
    if (type == FILE_TYPE_DISK) disk_identity(out, volume, high, low);
    n.handle = out;
    n.type = type;
    n.volume = volume;
    n.index_high = high;
    n.index_low = low;
#else
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0) {
        n.state.store(noted_output::closed, std::memory_order_release);
        return;
    }
    n.device = st.st_dev;
    n.inode = st.st_ino;
#endif
    n.state.store(noted_output::noted, std::memory_order_release);
}

// Whether standard output still holds the file noted; once it was found closed, never again. Before
// the log's set-up the library has opened nothing that could stand in its place.
inline bool still_the_hosts() {
    noted_output& n = noted();
    const int state = n.state.load(std::memory_order_acquire);
    if (state == noted_output::unnoted) return true;
    if (state == noted_output::closed) return false;
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        n.state.store(noted_output::closed, std::memory_order_release);
        return false;
    }
    if (out != n.handle || GetFileType(out) != n.type) return false;
    if (n.type != FILE_TYPE_DISK) return true;
    DWORD volume = 0, high = 0, low = 0;
    return disk_identity(out, volume, high, low) && volume == n.volume && high == n.index_high && low == n.index_low;
#else
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0) {
        if (errno == EBADF) n.state.store(noted_output::closed, std::memory_order_release);
        return false;
    }
    return st.st_dev == n.device && st.st_ino == n.inode;
#endif
}

// What became of a text.
enum class outcome {
    written,
    not_the_hosts,  // standard output no longer holds the host's file: the text has nowhere to go
    busy,           // a host thread holds stdout's lock: nothing was written, the text may be tried again
};

#ifndef _WIN32
// The C library's lock of `stdout`, taken only when nobody else holds it. A library thread never waits
// for it: the host may hold it for as long as it likes (a write to a slow reader), and a thread of the
// host that holds it may be waiting for a lock of the library's. The thread that holds it already takes
// it again (it is recursive).
class stdout_try_lock {
public:
    stdout_try_lock() : held_(::ftrylockfile(stdout) == 0) {}
    ~stdout_try_lock() {
        if (held_) ::funlockfile(stdout);
    }
    bool held() const { return held_; }
    stdout_try_lock(const stdout_try_lock&) = delete;
    stdout_try_lock& operator=(const stdout_try_lock&) = delete;

private:
    bool held_;
};

// What the host printed through stdio and has not flushed yet goes first, so its lines keep their
// order. The caller holds the lock (std::cout writes through stdout).
inline void flush_host_text() {
    try {
        std::cout.flush();
    } catch (...) {
    }
    ::fflush_unlocked(stdout);
}
#endif

// Writes `text` in one system call, more only when the system takes part of it (or a signal cuts in).
// It never waits for a lock of the host's.
inline outcome write_whole(const char* text, std::size_t size) {
    if (const sink to = diverted().load(std::memory_order_acquire)) {
        to(text, size);
        return outcome::written;
    }
    // Once standard output is no longer the host's file, not even its lock is needed.
    if (!still_the_hosts()) return outcome::not_the_hosts;
#ifdef _WIN32
    // The C runtime here has no lock that can be tried, and a JVM's stdio is another runtime's anyway:
    // the text goes straight to the process's handle. Each "\n" goes out as "\r\n", as through
    // std::cout, made before the check, as nothing may wait between the check and the write.
    std::string lines;
    try {
        lines.reserve(size + size / 16 + 16);
        for (std::size_t k = 0; k < size; ++k) {
            if (text[k] == '\n') lines += '\r';
            lines += text[k];
        }
    } catch (...) {
        return outcome::written;  // nothing can be written of it; trying again would not help
    }
    if (!still_the_hosts()) return outcome::not_the_hosts;
    // The handle the process has now, not descriptor 1 of the runtime this DLL uses: the host (a JVM with a
    // runtime of its own) may have set another since.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return outcome::not_the_hosts;
    const char* at = lines.data();
    std::size_t left = lines.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(out, at, chunk, &written, nullptr) || written == 0) break;
        at += written;
        left -= written;
    }
    return outcome::written;
#else
    // Under the lock the host's stdio text cannot go out, and flushing it never waits for the lock.
    const stdout_try_lock lock;
    if (!lock.held()) return outcome::busy;
    if (!still_the_hosts()) return outcome::not_the_hosts;
    flush_host_text();
    // The flush may have waited on a slow reader: the descriptor is checked again right before the write.
    if (!still_the_hosts()) return outcome::not_the_hosts;
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (written == 0) break;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return outcome::written;
#endif
}

inline outcome write_whole(const std::string& text) { return write_whole(text.data(), text.size()); }

}  // namespace standard_output
