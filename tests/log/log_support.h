#pragma once
// Helpers for the logging tests: a private user folder (HOME, or APPDATA on Windows) per test process
// and a reader of log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "support/platform.h"

namespace log_test {

namespace fs = std::filesystem;

// A fresh temporary folder, set as the user folder for this process (each test runs in a process of its own).
class TempHome {
public:
    TempHome() : dir_("pl_log_"), root_(dir_.path()) { platform::set_user_folder(root_); }
    // What waits for the log's writer thread goes out before the folder goes: the file is opened at its
    // first write, and opening it would make the folders again.
    ~TempHome() { Logger::flush(); }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& root() const { return root_; }
    fs::path log_dir() const { return platform::log_dir_under(root_); }
    fs::path active_file() const { return log_dir() / "jni_tovalen_driver.log"; }
    fs::path rotated_dir() const { return log_dir() / "jni_old"; }

private:
    platform::temp_dir dir_;
    fs::path root_;
};

using platform::QuietStdout;

#ifndef _WIN32
// Sends standard output (descriptor 1) to a new regular file while it lives, as a host's output sent to
// a file would be; the C library's stdout keeps its buffer and mode.
class StdoutToFile {
public:
    explicit StdoutToFile(const fs::path& file) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (saved_ >= 0 && fd >= 0) redirected_ = ::dup2(fd, 1) == 1;
        if (fd >= 0) ::close(fd);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

    bool redirected() const { return redirected_; }

private:
    int saved_ = -1;
    bool redirected_ = false;
};
#endif

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline unsigned mode_of(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) {
        ADD_FAILURE() << "status failed: " << path;
        return 0;
    }
    return static_cast<unsigned>(st.permissions()) & 07777;
}

// Lines without their ending: the log file is written in text mode, so on Windows each line ends in "\r\n".
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        const std::size_t cr = end > start && text[end - 1] == '\r' ? 1 : 0;
        lines.push_back(text.substr(start, end - start - cr));
        start = end + 1;
    }
    return lines;
}

struct LogLine {
    std::string severity;
    std::string thread;
    std::string message;
};

// One record line: "[time][severity][thread]:" then exactly `gap` blanks, then the message.
inline std::optional<LogLine> parse_line(const std::string& line, std::size_t gap) {
    static const std::regex head(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d+\]\[(trace|debug|info|warning|error|fatal)\]\[(0x[0-9a-fA-F]+)\]:)");
    const std::size_t colon = line.find("]:");
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::smatch m;
    const std::string prefix = line.substr(0, colon + 2);
    if (!std::regex_match(prefix, m, head)) {
        return std::nullopt;
    }
    const std::string rest = line.substr(colon + 2);
    if (rest.size() <= gap || rest.compare(0, gap, std::string(gap, ' ')) != 0 || rest[gap] == ' ') {
        return std::nullopt;
    }
    return LogLine{m[1], m[2], rest.substr(gap)};
}

// The records of `text` that carry `message`, each as "severity" (lines of other shapes are skipped).
inline std::vector<std::string> severities_of(const std::string& text, std::size_t gap, const std::string& message) {
    std::vector<std::string> found;
    for (const std::string& line : split_lines(text)) {
        const auto parsed = parse_line(line, gap);
        if (parsed && parsed->message == message) {
            found.push_back(parsed->severity);
        }
    }
    return found;
}

// Whether a record with `message` shows up in the file within two seconds: a command's records are handed to
// the writer thread when it ends, and it writes them a moment later.
inline bool file_shows(const fs::path& file, const std::string& message) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
        for (const std::string& line : split_lines(read_file(file))) {
            const auto parsed = parse_line(line, 2);
            if (parsed && parsed->message == message) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

constexpr std::size_t console_gap = 2;  // console and file
constexpr std::size_t memory_gap = 1;

}  // namespace log_test
