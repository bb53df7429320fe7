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

// A new file opened for writing that never follows a link and never reuses an existing file; on
// Windows the exclusive create refuses a reparse point the same way.
class new_file {
public:
    new_file() = default;
    ~new_file();
    new_file(const new_file&) = delete;
    new_file& operator=(const new_file&) = delete;
    // False, with the reason in `why`, when the name exists (a link among them) or cannot be made.
    bool create(const std::filesystem::path& path, std::string& why);
    bool write(const std::byte* data, std::size_t n);
    // True when every write and the close itself succeeded.
    bool close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool failed_ = false;
};

// Makes the folders from `trusted` (the caller's own folder, made with its parents when missing) down
// to `folder`, one level at a time: a level that exists must be a folder and not a link. Then the real
// location of `folder` must lie where its text says under the real `trusted`. False, with the reason
// naming the path, otherwise.
bool make_folders_below(const std::filesystem::path& trusted, const std::filesystem::path& folder, std::string& why);

// Commands.
int get_contents_list_from_folder(command_context& c);
int create_backup(command_context& c);
int get_backup_status(command_context& c);
int get_tovalen_folder_path(command_context& c);
int send_file(command_context& c);
int send_all_files_from_folder(command_context& c);
int get_file(command_context& c);

}  // namespace services
