// Helpers of the file commands that touch no scale: waits, the backup flags, local folders and
// the names that come from a scale.

#include <algorithm>
#include <filesystem>
#include <thread>

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
    static constexpr std::string_view forbidden = "/\\:*?\"<>|";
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

new_file::~new_file() {
    close();
    release();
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

const char* const not_the_file = ": no longer holds the file that was written";

#ifdef _WIN32
// Windows folds "x\.." out of a path's text before it looks anything up, so "a/b/", "a/./b" and
// "a/c/../b" name one folder whatever "c" is: compared level by level they must agree.
fs::path folder_form(const fs::path& p) {
    fs::path out = p.lexically_normal();
    if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return out;
}
#else
// A POSIX system looks "c" up in "a/c/../b", a link followed, before ".." takes its parent: only
// empty and "." levels go from the text, and the walk reads it level by level the same way.
fs::path folder_form(const fs::path& p) {
    fs::path out = p.root_path();
    for (const fs::path& part : p.relative_path())
        if (!part.empty() && part != ".") out /= part;
    return out;
}
#endif

// The caller's own folder (made when asked: links and ".." in it are the caller's choice) and the
// levels below it, which are opened one by one without following links.
struct walk {
    fs::path trusted, folder, from, below;
};

bool plan_walk(const fs::path& trusted_given, const fs::path& folder_given, walk& w, std::string& why) {
    w.trusted = folder_form(trusted_given);
    w.folder = folder_form(folder_given);
    w.from = w.trusted.empty() ? fs::path(".") : w.trusted;
    w.below = w.folder.lexically_relative(w.from);
    if (w.below.empty()) {
        why = w.folder.u8string() + ": lies outside " + w.trusted.u8string();
        return false;
    }
    return true;
}

#ifdef _WIN32

std::string system_text(DWORD e) { return std::system_category().message(static_cast<int>(e)); }

// Where the system says an open file or folder is; empty when it cannot tell.
std::wstring real_path(HANDLE h) {
    std::wstring out(MAX_PATH, L'\0');
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n =
            GetFinalPathNameByHandleW(h, &out[0], static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(static_cast<std::size_t>(n) + 1);
    }
    return {};
}

std::wstring real_child(const std::wstring& folder, const fs::path& name) {
    if (name == "..") {
        const std::wstring trimmed = !folder.empty() && folder.back() == L'\\' ? folder.substr(0, folder.size() - 1) : folder;
        const auto cut = trimmed.find_last_of(L'\\');
        if (cut == std::wstring::npos) return {};
        std::wstring parent = trimmed.substr(0, cut);
        return !parent.empty() && parent.back() == L':' ? parent + L"\\" : parent;  // a drive's root keeps its separator
    }
    return folder + (!folder.empty() && folder.back() == L'\\' ? L"" : L"\\") + name.wstring();
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && !b.empty() &&
           CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

// A folder held for its attributes only, shared for reading and writing but not for deleting: while
// it is held nobody can rename or remove it. `follow` opens the target of a reparse point.
HANDLE open_folder(const fs::path& p, bool follow) {
    return CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

#else

std::string system_text(int e) { return std::system_category().message(e); }

// A folder is held only to be worked in: it needs no right to list it.
#ifdef O_PATH
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The caller's part, opened as the system reads its text: a link followed, ".." the parent of the
// folder reached so far. When making, a missing level is made before a ".." after it is read.
int open_trusted(const fs::path& trusted, bool make, std::string& why) {
    const char* const start = trusted.has_root_directory() ? "/" : ".";
    int fd = ::open(start, folder_flags);
    if (fd < 0) {
        why = std::string(start) + ": " + system_text(errno);
        return -1;
    }
    fs::path level = trusted.root_path();
    for (const fs::path& part : trusted.relative_path()) {
        level /= part;
        int next = ::openat(fd, part.c_str(), folder_flags);
        int e = next < 0 ? errno : 0;
        if (next < 0 && e == ENOENT && make && part != "..") {
            if (::mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST) {
                next = ::openat(fd, part.c_str(), folder_flags);
                e = next < 0 ? errno : 0;
            } else {
                e = errno;
            }
        }
        ::close(fd);
        if (next < 0) {
            why = level.u8string() + ": " + system_text(e);
            return -1;
        }
        fd = next;
    }
    return fd;
}

// True when `name` in the folder `dir`, not followed, is the file open as `fd`.
bool same_file_at(int dir, const fs::path& name, int fd) {
    struct stat there {};
    struct stat mine {};
    return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &mine) == 0 &&
           there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
}

#endif

}  // namespace

held_folder::~held_folder() { close(); }

#ifdef _WIN32

bool held_folder::is_open() const { return !levels_.empty(); }

void held_folder::close() {
    for (void* h : levels_) CloseHandle(h);
    levels_.clear();
    path_.clear();
    real_.clear();
}

bool held_folder::open_levels(const fs::path& trusted_given, const fs::path& folder_given, bool make, std::string& why) {
    close();
    walk w;
    if (!plan_walk(trusted_given, folder_given, w, why)) return false;
    const fs::path& trusted = w.trusted;
    const fs::path& from = w.from;
    const fs::path& below = w.below;
    std::error_code ec;
    if (make && !trusted.empty() && !fs::is_directory(trusted, ec)) {
        fs::create_directories(trusted, ec);
        if (ec) {
            why = trusted.u8string() + ": " + ec.message();
            return false;
        }
    }
    HANDLE h = open_folder(from, true);
    if (h == INVALID_HANDLE_VALUE) {
        why = from.u8string() + ": " + system_text(GetLastError());
        return false;
    }
    levels_.push_back(h);
    path_ = from;
    real_ = real_path(h);
    fs::path level = trusted;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".") continue;
        level /= part;
        const fs::path next = path_ / part;
        if (make && part != ".." && !CreateDirectoryW(next.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            why = level.u8string() + ": " + system_text(GetLastError());
            close();
            return false;
        }
        h = open_folder(next, false);
        if (h == INVALID_HANDLE_VALUE) {
            why = level.u8string() + ": " + system_text(GetLastError());
            close();
            return false;
        }
        levels_.push_back(h);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info)) {
            why = level.u8string() + ": " + system_text(GetLastError());
        } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            why = level.u8string() + ": is a symbolic link";
        } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            why = level.u8string() + ": is not a folder";
        } else {
            // The level must be where the held level above says: the trusted folder's own name may
            // have been pointed elsewhere since it was opened. Where the file system cannot tell (the
            // trusted folder's place unknown), the held levels alone keep the names in place.
            const std::wstring real = real_path(h);
            if (real_.empty() || same_path(real, real_child(real_, part))) {
                path_ = next;
                real_ = real;
                continue;
            }
            why = w.folder.u8string() + ": lies outside " + trusted.u8string();
        }
        close();
        return false;
    }
    return true;
}

bool held_folder::still_at(const fs::path& trusted, const fs::path& folder, std::string& why) const {
    held_folder again;
    if (!again.open_levels(trusted, folder, false, why)) return false;
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION found{};
    if (!is_open() || !GetFileInformationByHandle(levels_.back(), &mine) ||
        !GetFileInformationByHandle(again.levels_.back(), &found) ||
        mine.dwVolumeSerialNumber != found.dwVolumeSerialNumber || mine.nFileIndexHigh != found.nFileIndexHigh ||
        mine.nFileIndexLow != found.nFileIndexLow) {
        why = folder_form(folder).u8string() + ": is no longer the folder the copy was written in";
        return false;
    }
    return true;
}

bool held_folder::remove(const fs::path& name) const {
    if (!is_open()) return false;
    const fs::path p = path_ / name;
    // The levels are held, so the name resolves in this folder; a link is removed itself.
    if (DeleteFileW(p.c_str())) return true;
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return true;
    return RemoveDirectoryW(p.c_str()) != 0;
}

// The file goes through its own handle: it is the file that was made, whatever its name.
void held_folder::remove_own(const new_file& file, const fs::path&) const {
    if (!is_open() || !file.held_) return;
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(file.held_, FileDispositionInfo, &gone, sizeof gone);
}

held_folder::placing held_folder::rename(const new_file& file, const fs::path& from, const fs::path& to,
                                         std::string& why) const {
    if (!is_open() || !file.held_) {
        why = "the folder is not open";
        return placing::failed;
    }
    // The file was opened without delete sharing and is still held, so nobody else can have renamed it;
    // its place is checked all the same, and the rename goes through that very handle.
    HANDLE h = file.held_;
    if (!real_.empty() && !same_path(real_path(h), real_child(real_, from.filename()))) {
        why = from.u8string() + not_the_file;
        return placing::refused;
    }
    const std::wstring target = (path_ / to.filename()).wstring();
    const std::size_t bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* rename_info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename_info->ReplaceIfExists = TRUE;
    rename_info->RootDirectory = nullptr;
    rename_info->FileNameLength = static_cast<DWORD>(bytes);
    std::copy(target.begin(), target.end(), rename_info->FileName);
    if (!SetFileInformationByHandle(h, FileRenameInfo, rename_info, static_cast<DWORD>(buffer.size()))) {
        why = system_text(GetLastError());
        return placing::failed;
    }
    // The final name must lead to the file of this handle: same volume, same file ID.
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION found{};
    HANDLE there = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool same = there != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &mine) &&
                      GetFileInformationByHandle(there, &found) &&
                      mine.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == found.nFileIndexHigh && mine.nFileIndexLow == found.nFileIndexLow;
    if (there != INVALID_HANDLE_VALUE) CloseHandle(there);
    if (!same) {
        why = to.u8string() + not_the_file;
        return placing::refused;
    }
    return placing::done;
}

void new_file::release() {
    if (held_) CloseHandle(held_);
    held_ = nullptr;
}

bool new_file::create(const held_folder& folder, const fs::path& name, std::string& why) {
    close();
    release();
    failed_ = false;
    if (!folder.is_open()) {
        why = "the folder is not open";
        return false;
    }
    HANDLE h = CreateFileW((folder.path_ / name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        why = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? std::string("exists already (a link is never followed)")
                                                                  : system_text(e);
        return false;
    }
    // A second handle of the same file keeps it, without delete sharing, until it has its final name:
    // the writer's descriptor is closed when the last pack is written.
    HANDLE held = nullptr;
    if ((folder.real_.empty() || same_path(real_path(h), real_child(folder.real_, name))) &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &held, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) CloseHandle(held);
    }
    if (fd_ < 0) {
        // Made, but not where it belongs or not usable: it goes again through its own handle.
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
        CloseHandle(h);
        why = "cannot be made in its folder";
        return false;
    }
    held_ = held;
    return true;
}

#else

bool held_folder::is_open() const { return fd_ >= 0; }

void held_folder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool held_folder::open_levels(const fs::path& trusted_given, const fs::path& folder_given, bool make, std::string& why) {
    close();
    walk w;
    if (!plan_walk(trusted_given, folder_given, w, why)) return false;
    const fs::path& trusted = w.trusted;
    const fs::path& below = w.below;
    int fd = open_trusted(trusted, make, why);
    if (fd < 0) return false;
    fs::path level = trusted;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".") continue;
        level /= part;
        int next = ::openat(fd, part.c_str(), folder_flags | O_NOFOLLOW);
        int e = next < 0 ? errno : 0;
        if (next < 0 && e == ENOENT && make) {
            if (::mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST) {
                next = ::openat(fd, part.c_str(), folder_flags | O_NOFOLLOW);
                e = next < 0 ? errno : 0;
            } else {
                e = errno;
            }
        }
        if (next < 0) {
            struct stat st {};
            if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                why = level.u8string() + ": is a symbolic link";
            else if (e == ENOTDIR)
                why = level.u8string() + ": is not a folder";
            else
                why = level.u8string() + ": " + system_text(e);
            ::close(fd);
            return false;
        }
        ::close(fd);
        fd = next;
    }
    fd_ = fd;
    return true;
}

bool held_folder::still_at(const fs::path& trusted, const fs::path& folder, std::string& why) const {
    held_folder again;
    if (!again.open_levels(trusted, folder, false, why)) return false;
    struct stat mine {};
    struct stat found {};
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::fstat(again.fd_, &found) != 0 || mine.st_dev != found.st_dev ||
        mine.st_ino != found.st_ino) {
        why = folder_form(folder).u8string() + ": is no longer the folder the copy was written in";
        return false;
    }
    return true;
}

bool held_folder::remove(const fs::path& name) const {
    if (fd_ < 0) return false;
    if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    return errno == EISDIR && ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

void held_folder::remove_own(const new_file& file, const fs::path& name) const {
    if (fd_ >= 0 && file.held_ >= 0 && same_file_at(fd_, name, file.held_)) ::unlinkat(fd_, name.c_str(), 0);
}

held_folder::placing held_folder::rename(const new_file& file, const fs::path& from, const fs::path& to,
                                         std::string& why) const {
    if (fd_ < 0 || file.held_ < 0) {
        why = "the folder is not open";
        return placing::failed;
    }
    // Whoever may write in the folder can put anything under the work file's name while the copy is
    // written: only the file this descriptor holds may move, and only it may be reported.
    if (!same_file_at(fd_, from.filename(), file.held_)) {
        why = from.u8string() + not_the_file;
        return placing::refused;
    }
    if (::renameat(fd_, from.filename().c_str(), fd_, to.filename().c_str()) != 0) {
        why = system_text(errno);
        return placing::failed;
    }
    // A swap between the look and the rename moved what was put there instead; it stays where it is.
    if (!same_file_at(fd_, to.filename(), file.held_)) {
        why = to.u8string() + not_the_file;
        return placing::refused;
    }
    return placing::done;
}

void new_file::release() {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
}

bool new_file::create(const held_folder& folder, const fs::path& name, std::string& why) {
    close();
    release();
    failed_ = false;
    fd_ = folder.fd_ < 0 ? -1 : ::openat(folder.fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        why = folder.fd_ < 0 ? std::string("the folder is not open")
              : errno == EEXIST ? std::string("exists already (a link is never followed)")
                                : system_text(errno);
        return false;
    }
    // The writer's close reports what the file system kept back; this second descriptor keeps the file
    // in hand until its name has been checked at the rename.
    held_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (held_ < 0) {
        why = system_text(errno);
        if (same_file_at(folder.fd_, name, fd_)) ::unlinkat(folder.fd_, name.c_str(), 0);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

#endif

bool held_folder::open(const fs::path& trusted, const fs::path& folder, std::string& why) {
    return open_levels(trusted, folder, true, why);
}

}  // namespace services
