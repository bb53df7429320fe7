#pragma once
// What the tests need from the operating system, for Linux and for Windows (run under wine).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool posix_modes = false;  // no owner/group/other bits to check
#else
constexpr bool posix_modes = true;
#endif

inline int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// The folder the logger puts its own folder in: HOME on Linux, APPDATA on Windows.
inline void set_user_folder(const fs::path& folder) {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", folder.wstring().c_str());
#else
    ::setenv("HOME", folder.c_str(), 1);
#endif
}

// Windows keeps no empty variables: an empty value removes it, as unset_user_folder does.
inline void set_user_folder_empty() {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", L"");
#else
    ::setenv("HOME", "", 1);
#endif
}

inline void unset_user_folder() {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", L"");
#else
    ::unsetenv("HOME");
#endif
}

// The log folder the logger makes under a user folder.
inline fs::path log_dir_under(const fs::path& user_folder) {
#ifdef _WIN32
    return user_folder / "Korbalt" / "log";
#else
    return user_folder / ".Korbalt" / "log";
#endif
}

// A new empty folder under the system's temporary folder. On Windows its name carries Cyrillic
// letters, so that every test that logs goes through the wide-path code.
inline fs::path make_temp_dir(const std::string& prefix) {
#ifdef _WIN32
    static int counter = 0;
    for (;;) {
        const fs::path dir = fs::temp_directory_path() /
                             fs::u8path(prefix + "\xd0\xb6\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb_" +
                                        std::to_string(process_id()) + "_" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir;
        if (ec) return fs::temp_directory_path();
    }
#else
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return fs::temp_directory_path();
    return pattern;
#endif
}

// Sends standard output to the null device while it lives: the console sink copies every record there.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
#ifdef _WIN32
        saved_ = _dup(1);
        const int null = _open("NUL", _O_WRONLY);
        _dup2(null, 1);
        _close(null);
#else
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
#endif
    }
    ~QuietStdout() {
        std::fflush(stdout);
#ifdef _WIN32
        _dup2(saved_, 1);
        _close(saved_);
#else
        ::dup2(saved_, 1);
        ::close(saved_);
#endif
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

}  // namespace platform
