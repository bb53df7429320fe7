#pragma once
// Files on the scale: folders and backups, sending files and whole folders, receiving files.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "base/types.h"

namespace services {

// The waits and bounds of the file commands, kept per device. The defaults are the ones the scales
// are built for; C++ tests shorten them through the area state so that a poll costs no seconds.
struct file_waits {
    std::chrono::milliseconds poll{2000};    // between status polls, preparation polls and digest polls
    std::chrono::milliseconds listing{500};  // before asking again a listing the scale answered "in progress"
    int status_tries = 500;                  // status polls after a transfer
    // A large backup can take minutes: 900 polls of 2 s give a scale half an hour.
    int preparation_polls = 900;
    int digest_polls = 900;
    int listing_retries = 1200;  // ten minutes of "in progress" at 500 ms
    int folder_depth = 32;       // subfolder levels a folder send descends
};

// Sleeps `d` in short slices; false as soon as the stop command came.
bool pause(command_context& c, std::chrono::milliseconds d);

// One byte of backup flags: bit 7-k is the lowest bit of byte k, for the first eight bytes.
std::uint8_t backup_flags(const byte_buffer& params);

// The full path texts (UTF-8) of one local folder's entries, one level deep; logs and returns what
// it found when the folder cannot be read.
std::vector<std::string> get_file_list(const std::string& folder);

// A scale-supplied name part made safe to use as one path component: separators, zero bytes,
// control characters and characters no file system takes become "_"; "", "." and ".." become "_".
std::string safe_component(const std::string& text);
// True when a name can be used as it is as one path component (no change by safe_component).
bool is_safe_component(const byte_buffer& name);

class held_folder;

// A new file opened for writing that never follows a link and never reuses an existing file; on
// Windows the exclusive create refuses a reparse point the same way. The file itself stays in hand
// from its creation to the end of the object, after the writing side is closed too: its name can be
// checked against it at the rename and before it is removed.
class new_file {
public:
    new_file() = default;
    ~new_file();
    new_file(const new_file&) = delete;
    new_file& operator=(const new_file&) = delete;
    // Makes `name` in the held folder. False, with the reason in `why`, when the name exists (a link
    // among them) or cannot be made.
    bool create(const held_folder& folder, const std::filesystem::path& name, std::string& why);
    bool write(const std::byte* data, std::size_t n);
    // Ends the writing. True when every write and the close itself succeeded.
    bool close();
    bool is_open() const { return fd_ >= 0; }

private:
    friend class held_folder;
    void release();
    int fd_ = -1;
    bool failed_ = false;
#ifdef _WIN32
    void* held_ = nullptr;  // a handle of its own, kept after the writing side is closed
#else
    int held_ = -1;
#endif
};

// A folder held open while files are made, renamed and removed in it: whatever happens to the names
// on the way to it meanwhile (a level swapped for a link), those files stay in the folder that was
// checked. Closed with the object.
class held_folder {
public:
    held_folder() = default;
    ~held_folder();
    held_folder(const held_folder&) = delete;
    held_folder& operator=(const held_folder&) = delete;

    // Opens `trusted` (the caller's own folder, made level by level when missing; links and ".." in it
    // are the caller's choice and read as the system reads them) and from there each level down to
    // `folder`, made when missing: a level that exists must be a folder and not a link. False, with
    // the reason naming the path, otherwise.
    bool open(const std::filesystem::path& trusted, const std::filesystem::path& folder, std::string& why);
    // True when `folder`, looked up again from `trusted` the same way (nothing made), is still the
    // held folder; else false with the reason.
    bool still_at(const std::filesystem::path& trusted, const std::filesystem::path& folder, std::string& why) const;
    bool is_open() const;
    void close();

    // A name in the held folder goes; a link goes itself, its target is never touched.
    bool remove(const std::filesystem::path& name) const;
    // The name goes only while it still holds `file`: whatever was put there in its place stays.
    void remove_own(const new_file& file, const std::filesystem::path& name) const;

    enum class placing { done, refused, failed };
    // `file`, written under the name of `from` in the held folder, takes the name of `to` there,
    // replacing what is there (a link too). Only the file that was written moves and is reported:
    // `refused` when either name no longer holds it (the reason names that path), `failed` when the
    // rename itself failed.
    placing rename(const new_file& file, const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string& why) const;

private:
    friend class new_file;
    bool open_levels(const std::filesystem::path& trusted, const std::filesystem::path& folder, bool make, std::string& why);
#ifdef _WIN32
    // Every level from the trusted folder down stays open without delete sharing, so that no level
    // can be renamed or removed while it is held.
    std::vector<void*> levels_;
    std::filesystem::path path_;  // the folder's path text, every level of it held
    std::wstring real_;           // where the system says the held folder is
#else
    int fd_ = -1;
#endif
};

// Commands.
int get_contents_list_from_folder(command_context& c);
int create_backup(command_context& c);
int get_backup_status(command_context& c);
int get_tovalen_folder_path(command_context& c);
int send_file(command_context& c);
int send_all_files_from_folder(command_context& c);
int get_file(command_context& c);

}  // namespace services
