#pragma once
// What the tests need from the operating system, for Linux and for Windows (run under wine).

#include <cerrno>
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
// letters, so that every test that logs goes through the wide-path code. Throws when none can be made:
// handing back the temporary folder itself would have its owner remove everything in it.
inline fs::path make_temp_dir(const std::string& prefix) {
#ifdef _WIN32
    static int counter = 0;
    for (;;) {
        const fs::path dir = fs::temp_directory_path() /
                             fs::u8path(prefix + "\xd0\xb6\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb_" +
                                        std::to_string(process_id()) + "_" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir;
        if (ec) throw fs::filesystem_error("no temporary folder", dir, ec);
    }
#else
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error("no temporary folder", pattern, std::error_code(errno, std::generic_category()));
    return pattern;
#endif
}

// A new temporary folder that is removed, with everything in it, when the object ends: at the end of
// a test also when it failed, or at the end of the process for one that lives as long as it.
class temp_dir {
public:
    explicit temp_dir(const std::string& prefix) : path_(make_temp_dir(prefix)), owner_(process_id()) {}
    ~temp_dir() {
        // A child process that inherited the object leaves the folder to its parent.
        if (process_id() != owner_) return;
        std::error_code ec;
        // Tests take rights away to provoke failures: give them back, or the removal stops there.
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    int owner_;
};

// A temporary folder for the whole test process (each test runs in a process of its own), removed
// when the process ends.
inline const fs::path& process_temp_dir(const std::string& prefix) {
    static const temp_dir dir(prefix);
    return dir.path();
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
