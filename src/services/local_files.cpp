// Helpers of the file commands that touch no scale: waits, the backup flags, local folders and
// the names that come from a scale.

#include <algorithm>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "log/logger.h"
#include "services/files.h"

namespace services {

namespace fs = std::filesystem;

bool pause(command_context& c, std::chrono::milliseconds d) {
    // Short slices, so that the stop command never waits for a whole poll interval.
    constexpr std::chrono::milliseconds slice{20};
    const auto end = std::chrono::steady_clock::now() + d;
    while (!c.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, end - now));
    }
    return false;
}

std::uint8_t backup_flags(const byte_buffer& params) {
    std::uint8_t flags = 0;
    for (std::size_t k = 0; k < params.size() && k < 8; ++k)
        if (std::to_integer<unsigned>(params[k]) & 1u) flags = static_cast<std::uint8_t>(flags | (0x80u >> k));
    return flags;
}

std::vector<std::string> get_file_list(const std::string& folder) {
    Logger::e("get_file_list");
    std::vector<std::string> out;
    if (folder.empty()) return out;
    try {
        for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) out.push_back(entry.path().u8string());
    } catch (const std::exception& e) {
        Logger::e(std::string("get_file_list err:") + e.what());
    }
    return out;
}

namespace {

bool unsafe_char(unsigned char ch) {
    static const std::string forbidden = "/\\:*?\"<>|";
    return ch < 0x20 || ch == 0x7F || forbidden.find(static_cast<char>(ch)) != std::string::npos;
}

bool dot_name(const std::string& s) { return s.empty() || s == "." || s == ".."; }

}  // namespace

std::string safe_component(const std::string& text) {
    std::string out = text;
    std::replace_if(out.begin(), out.end(), [](char ch) { return unsafe_char(static_cast<unsigned char>(ch)); }, '_');
    return dot_name(out) ? "_" : out;
}

bool is_safe_component(const byte_buffer& name) {
    std::string text;
    for (std::byte b : name) text.push_back(static_cast<char>(b));
    return safe_component(text) == text;
}

new_file::~new_file() { close(); }

bool new_file::create(const fs::path& path, std::string& why) {
    close();
    failed_ = false;
#ifdef _WIN32
    if (_wsopen_s(&fd_, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                  _S_IREAD | _S_IWRITE) != 0) {
        fd_ = -1;
        why = "cannot be created new";
        return false;
    }
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        why = errno == EEXIST ? std::string("exists already (a link is never followed)") : std::string(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

bool new_file::write(const std::byte* data, std::size_t n) {
    while (fd_ >= 0 && !failed_ && n > 0) {
        // Slices that fit the count type of every platform's write.
        const unsigned slice = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30));
#ifdef _WIN32
        const int done = _write(fd_, data, slice);
#else
        const ssize_t done = ::write(fd_, data, slice);
        if (done < 0 && errno == EINTR) continue;
#endif
        if (done <= 0) {
            failed_ = true;
            break;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return fd_ >= 0 && !failed_;
}

bool new_file::close() {
    if (fd_ < 0) return !failed_;
#ifdef _WIN32
    const bool closed = _close(fd_) == 0;
#else
    const bool closed = ::close(fd_) == 0;
#endif
    fd_ = -1;
    failed_ = failed_ || !closed;
    return !failed_;
}

namespace {

// "a/b/", "a/./b" and "a/c/../b" name one folder: compared level by level they must agree.
fs::path folder_form(const fs::path& p) {
    fs::path out = p.lexically_normal();
    if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return out;
}

}  // namespace

bool make_folders_below(const fs::path& trusted_given, const fs::path& folder_given, std::string& why) {
    const fs::path trusted = folder_form(trusted_given);
    const fs::path folder = folder_form(folder_given);
    std::error_code ec;
    if (!trusted.empty() && !fs::is_directory(trusted, ec)) {
        fs::create_directories(trusted, ec);
        if (ec) {
            why = trusted.u8string() + ": " + ec.message();
            return false;
        }
    }
    const fs::path below = folder.lexically_relative(trusted.empty() ? fs::path(".") : trusted);
    fs::path level = trusted;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".") continue;
        level /= part;
        const fs::file_status st = fs::symlink_status(level, ec);
        if (fs::is_symlink(st)) {
            why = level.u8string() + ": is a symbolic link";
            return false;
        }
        if (fs::exists(st)) {
            if (!fs::is_directory(st)) {
                why = level.u8string() + ": is not a folder";
                return false;
            }
            continue;
        }
        fs::create_directory(level, ec);
        if (ec) {
            why = level.u8string() + ": " + ec.message();
            return false;
        }
    }
    const fs::path real_trusted = fs::canonical(trusted.empty() ? fs::path(".") : trusted, ec);
    const fs::path real = ec ? fs::path() : fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec || real != (real_trusted / below).lexically_normal()) {
        why = folder.u8string() + ": lies outside " + trusted.u8string();
        return false;
    }
    return true;
}

}  // namespace services
