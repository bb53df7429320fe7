#pragma once
// The one logging facade: console, rotating file and the in-memory log that Java fetches.

#include <atomic>
#include <cstddef>
#include <string>

class Logger {
public:
    // Sets logging up; only the first call in the process does anything.
    static void init_log(const std::string& prefix);
    // Records below this level (0 trace .. 4 error) are dropped from now on; no-op before init_log.
    static void set_filter(int level);

    enum level : int { trace, debug, info, warning, error };
    // True when a record of `severity` would be written: callers skip building a costly text otherwise.
    static bool enabled(int severity) { return severity >= s_lowest.load(std::memory_order_relaxed); }

    // Marks a command on this thread. Records wait for the console and the file until the writer thread
    // takes them (within 2 ms); without one, the first batch to start and the last one to end write them.
    // A warning, an error and Logger::flush() write everything waiting at once.
    class batch {
    public:
        batch();
        ~batch();
        batch(const batch&) = delete;
        batch& operator=(const batch&) = delete;
    };
    // Hands everything written so far to the console and the file; returns when it is written. While a
    // thread of the host holds stdout's lock, the console's part waits for it to let go (the file's does not).
    static void flush();
    // Writes `text` as it is to standard output alone, after everything logged before it and in the same
    // write, so that neither cuts through a line of the other; returns when it is written, or waits as
    // flush() says. Every print of the library goes through here.
    static void console(const std::string& text);
    // Holds the log's locks across fork, so that a child can log (it writes every record at once). Code
    // that logs while it holds a lock of its own calls this before it registers its own fork handlers:
    // prepare handlers run in the reverse order, so its lock is taken before the log's.
    static void keep_usable_over_fork();

    static void t(const std::string& message);
    static void d(const std::string& message);
    static void i(const std::string& message);
    static void w(const std::string& message);
    static void e(const std::string& message);

    // A copy of the whole in-memory log (always valid UTF-8 when the records were).
    static std::string get_memory_log_data();
    // The platform's preferred path separator as narrow text.
    static std::string path_delim();

    // One record shows at most this much of its text, then "… (N bytes)": a 10 MB parameter or a
    // 60,000-byte pack must not flood standard output, wipe the in-memory log or push out every file.
    static constexpr std::size_t max_record_text = 1024;
    static std::string clipped(const std::string& message);
    // The same bound for a text that is no std::string yet (a document of many megabytes is not copied).
    static std::string clipped(const char* text, std::size_t size);

private:
    static std::atomic<bool> s_initialized;
    static std::atomic<int> s_lowest;  // nothing passes before init_log
    static void write(int severity, const std::string& message);
    // At once: writes what waits; otherwise the writer thread's turn is soon enough.
    static void flush_point(bool at_once);
};
