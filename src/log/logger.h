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

    // While one lives on a thread, that thread's records below warning are written but not flushed to the
    // console and the file; the last one to end flushes. A crash loses at most the running command's lines.
    class batch {
    public:
        batch();
        ~batch();
        batch(const batch&) = delete;
        batch& operator=(const batch&) = delete;
    };
    // Hands everything written so far to the console and the file.
    static void flush();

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
    struct severity_logger;  // the Boost.Log source, kept out of this header
    static severity_logger& s_logger();
    static std::atomic<bool> s_initialized;
    static std::atomic<int> s_lowest;  // nothing passes before init_log
    static void write(int severity, const std::string& message);
};
