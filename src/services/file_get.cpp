// Fetching one file of a chosen kind from every listed scale into a folder per scale, with the
// preparation some kinds need, the scale's digest and the check of every copy against it.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <climits>
#endif

#include "core/command_ids.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/camera.h"
#include "services/file_digest.h"
#include "services/files.h"
#include "utils/device_utils.h"
#include "utils/local_time.h"

namespace services {

namespace fs = std::filesystem;

namespace {

// The scale makes the file first: a create command, then a status command until the file is ready.
// The statistic requests have rows without handlers (Java may not send them): their functions run
// under their rows here.
struct preparation {
    CommandType create;
    int (*create_fn)(command_context&);  // nullptr: the row's own handler
    const char* create_text;
    CommandType status;
    int (*status_fn)(command_context&);
    const char* status_text;
};

const preparation backup_preparation{cmd::create_backup, nullptr, "create_backup_file",
                                     cmd::get_backup_status, nullptr, "check_backup_status"};
const preparation json_items_preparation{cmd::create_json_items_file, nullptr, "create_json_items_file",
                                         cmd::get_json_items_file_status, nullptr, "get_json_items_file_status"};
const preparation json_statistic_preparation{cmd::create_json_prediction_statistic, create_json_prediction_statistic,
                                             "create_json_prediction_statistic", cmd::get_json_prediction_statistic_status,
                                             get_json_prediction_statistic_status, "get_json_prediction_statistic_status"};
const preparation archive_statistic_preparation{cmd::create_archive_prediction_statistic, create_archive_prediction_statistic,
                                                "create_archive_prediction_statistic",
                                                cmd::get_archive_prediction_statistic_status,
                                                get_archive_prediction_statistic_status,
                                                "get_archive_prediction_statistic_status"};

enum class digest_step { one_shot, prepared };

struct get_kind {
    int type;
    const char* prefix;     // the name before the time stamp
    const char* extension;  // after it; a name without a time stamp when empty
    CommandType request;
    digest_step digest;
    const preparation* prepare;  // kind 7 prepares only when BackupParams is given
};

const get_kind get_kinds[] = {
    {0, "", "", cmd::file_get_0, digest_step::prepared, nullptr},
    {1, "ScaleServiceConfig.json", "", cmd::file_get_1, digest_step::one_shot, nullptr},
    {3, "ServiceLog_", ".zip", cmd::file_get_3, digest_step::prepared, nullptr},
    {4, "Products_", ".csv", cmd::file_get_4, digest_step::prepared, nullptr},
    {5, "VistrelBackup_", ".evo", cmd::file_get_5, digest_step::prepared, nullptr},
    {6, "Categories_", ".csv", cmd::file_get_6, digest_step::prepared, nullptr},
    {7, "ScaleBackup_", ".zip", cmd::file_get_7, digest_step::prepared, &backup_preparation},
    {8, "Messages_", ".csv", cmd::file_get_8, digest_step::prepared, nullptr},
    {10, "JSON_Items_", ".json", cmd::file_get_10, digest_step::prepared, &json_items_preparation},
    {12, "JSON_Prediction_Statistic_", ".json", cmd::file_get_12, digest_step::prepared, &json_statistic_preparation},
    {13, "Archive_Prediction_Statistic_", ".zip", cmd::file_get_13, digest_step::prepared, &archive_statistic_preparation},
};

const get_kind* find_get_kind(int type) {
    for (const auto& k : get_kinds)
        if (k.type == type) return &k;
    return nullptr;
}

const char* const part_suffix = ".part";

#ifdef _WIN32
constexpr std::size_t longest_level = 255;  // UTF-16 units
const char* const level_unit = "characters";
#else
constexpr std::size_t longest_level = NAME_MAX;
const char* const level_unit = "bytes";
#endif

std::string text_of(const byte_buffer& b) { return device_utils::parse_string_from_byte_array(b); }
byte_buffer bytes_of(const std::string& s) { return device_utils::parse_byte_array_from_string(s); }

// The progress trace of the fetch on standard output: an empty line per step.
void print() { Logger::console("\n\n"); }

std::string return_current_time_and_date() { return device_utils::local_time_text("%d-%m-%Y_%H-%M-%S"); }

// Serial number and address, made safe: the serial comes from the scale.
std::string get_subfolder_for_save(const scale_connect_data& scale) {
    return safe_component(scale.serial_number + "-" + scale.ip);
}

// The name the copy is written under until its digest matched: its own name and ".part", or, where
// that would not fit one level, the name cut short and marked with a hash of the whole name, so that
// long names sharing their start still get work files of their own.
fs::path work_file_name(const std::string& name) {
    fs::path whole = fs::u8path(name);
    whole += part_suffix;
    if (whole.native().size() <= longest_level) return whole;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char ch : name) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
    std::string mark = "~";
    for (int shift = 28; shift >= 0; shift -= 4) mark += "0123456789abcdef"[(hash >> shift) & 0xFu];
    const fs::path::string_type text = fs::u8path(name).native();
    std::size_t cut = longest_level - mark.size() - std::strlen(part_suffix);
    // Never through a character: its remains would make the name unreadable in the log.
#ifdef _WIN32
    if (cut > 0 && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) --cut;
#else
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
#endif
    fs::path out(text.substr(0, cut));
    out += mark;
    out += part_suffix;
    return out;
}

// Empty when every level of `path` fits one name of the system, else why not: a level too long
// would fail only once the levels above it were made, and the scale asked.
std::string level_too_long(const fs::path& path) {
    for (const fs::path& level : path.relative_path()) {
        const std::size_t n = level.native().size();
        if (n > longest_level)
            return "a level of the path is " + std::to_string(n) + " " + level_unit +
                   " long, longer than the system takes for one level (" + std::to_string(longest_level) + ")";
    }
    return {};
}

// Empty when the system's own calls take `path`, and `work_file` beside it, else why they do not:
// FilePath is handed to a caller who opens it, so a copy the caller could not open must never be
// reported as received.
std::string too_long_for_the_system(const fs::path& path, const fs::path& work_file) {
#ifdef _WIN32
    // The files and folders are made with the plain wide calls, without the "\\?\" prefix, so the
    // full path the system makes of the text counts: CreateFileW takes MAX_PATH with the final zero
    // for the copy and for its work file, CreateDirectoryW 12 less for its folder (room for an 8.3
    // name).
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    const fs::path& measured = ec ? path : full;
    const std::size_t n = measured.native().size();
    const std::size_t name_part = n - measured.parent_path().native().size();
    const std::size_t name = path.filename().native().size();
    const std::size_t work_name = work_file.filename().native().size();
    const std::size_t longer_work_file = work_name > name ? work_name - name : 0;
    const std::size_t most = std::min<std::size_t>(MAX_PATH - 1 - longer_work_file, MAX_PATH - 13 + name_part);
    if (n <= most) return {};
    return "the full path is " + std::to_string(n) + " characters long, longer than the system takes (" + std::to_string(most) +
           " at most)";
#else
    (void)work_file;  // made through its held folder: only its name counts, and that fits one level
    const std::size_t n = path.native().size();
    if (n < PATH_MAX) return {};
    return "the path is " + std::to_string(n) + " bytes long, longer than the system takes (" + std::to_string(PATH_MAX) +
           " with its final zero byte)";
#endif
}

// One scale's copy while it arrives: written under a temporary name beside its final name, and
// renamed only once its digest matched, so that a failed transfer never replaces a good copy.
struct copy_in_progress {
    fs::path trusted;  // the part of the save folder the caller chose; below it every level is ours
    fs::path final_path;
    fs::path temp_path;
    // The scale's folder, held from the work file's creation to the end of the fetch: the copy is made,
    // renamed and removed only in the folder that was checked.
    held_folder folder;
    new_file out;
    bool created = false;  // the work file is ours to remove
    std::uint64_t written = 0;
    md5_digest digest;
    md5_bytes received_digest{};
    bool complete = false;
    bool kept = false;
    bool store_failed = false;  // set while storing a pack; the fetch looks only after pack_store::wait
};

// Writes and hashes the packs on a thread of its own, so that the request for the next pack is on the
// wire meanwhile. It holds the packs of one request at most (one per scale): the fetch waits for them
// before it takes the next ones, so memory stays flat whatever the file's size.
class pack_store {
public:
    struct pack {
        copy_in_progress* copy;
        std::string ip;
        byte_buffer data;
        bool last;
    };

    pack_store() = default;
    pack_store(const pack_store&) = delete;
    pack_store& operator=(const pack_store&) = delete;
    ~pack_store() { finish(); }

    void add(pack p) {
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(p));
        }
        work_.notify_one();
    }

    // Returns when every pack handed over is written and hashed.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    // Stores what was handed over and ends the thread.
    void finish() {
        if (!worker_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        worker_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::vector<pack> taken;
            taken.swap(queue_);
            busy_ = true;
            lock.unlock();
            for (pack& p : taken) store(p);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    static void store(pack& p) {
        copy_in_progress& copy = *p.copy;
        if (copy.store_failed) return;
        try {
            bool written = copy.out.write(p.data.data(), p.data.size());
            if (p.last) written = copy.out.close() && written;
            if (!written) {
                Logger::e("get_file for ip = [" + p.ip + "] (file data state) err: writing " + copy.temp_path.u8string() +
                          " failed");
                copy.store_failed = true;
                return;
            }
            copy.digest.add(p.data);
            if (p.last) {
                copy.received_digest = copy.digest.finish();
                copy.complete = true;
            }
        } catch (const std::exception& e) {
            Logger::e("get_file for ip = [" + p.ip + "] (file data state) err: " + e.what());
            copy.store_failed = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::vector<pack> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

struct fetch {
    command_context& c;
    const get_kind& kind;
    std::string folder;  // FolderForSaveFile as given
    std::string name;    // the file name of every copy
    byte_buffer digest_data;
    std::map<std::string, copy_in_progress> copies;  // by address
    std::vector<std::string> completed;              // addresses in order of completion
    std::map<std::string, byte_buffer> digests;      // what each scale says its file's digest is
    pack_store store;

    ~fetch() {
        store.finish();  // nothing writes into the copies any more
        for (auto& [ip, copy] : copies) {
            copy.out.close();
            if (copy.created && !copy.kept) copy.folder.remove_own(copy.out, copy.temp_path.filename());
        }
    }

    int one_entry_fails(const std::string& ip, int code, const std::string& step) {
        Logger::e("get_file for ip = [" + ip + "] (" + step + " state) err: " + std::to_string(code));
        return code;
    }

    // After a step: scales at 0 go on. With one scale its failure ends the command; with several a
    // failed scale is dropped, and -111 ends the command when none is left (`none_left`: 0 instead).
    int continue_after(const std::string& step, int none_left = err::broadcast_error) {
        const auto& results = c.results();
        bool any = false;
        for (const auto& [ip, code] : results) {
            if (code == err::ok) {
                any = true;
            } else if (results.size() == 1) {
                return one_entry_fails(ip, code, step);
            }
        }
        return any ? err::ok : none_left;
    }

    // Every listed scale's copy gets its place: the save folder (where "<ip>" stands for the scale's
    // subfolder too), the subfolder, the name. A place outside the save folder refuses the command.
    int place_copies() {
        const fs::path work_file = work_file_name(name);
        for (const auto& scale : c.scales()) {
            const std::string sub = get_subfolder_for_save(scale);
            std::string base = folder;
            device_utils::replace(base, "<ip>", sub);
            const fs::path root = fs::u8path(base).lexically_normal();
            copy_in_progress& copy = copies[scale.ip];
            const std::size_t placeholder = folder.find("<ip>");
            copy.trusted = placeholder == std::string::npos ? fs::u8path(folder)
                                                            : fs::u8path(folder.substr(0, placeholder)).parent_path();
            copy.final_path = fs::u8path(base) / fs::u8path(sub) / fs::u8path(name);
            copy.temp_path = copy.final_path.parent_path() / work_file;
            const fs::path normal = copy.final_path.lexically_normal();
            auto inside = std::mismatch(root.begin(), root.end(), normal.begin(), normal.end());
            if (inside.first != root.end() && !inside.first->empty()) {
                Logger::e("get_file: " + normal.u8string() + " lies outside " + root.u8string() + ", refused");
                return err::bad_value;
            }
        }
        return err::ok;
    }

    // A scale whose FilePath the system would not take, whole or in one of its levels, fails before
    // anything is asked or made for it; the others go on.
    int refuse_paths_too_long() {
        std::size_t refused = 0;
        for (const auto& scale : c.scales()) {
            const copy_in_progress& copy = copies[scale.ip];
            const fs::path& path = copy.final_path;
            std::string why = level_too_long(path);
            if (why.empty()) why = too_long_for_the_system(path, copy.temp_path);
            if (why.empty()) continue;
            // The reason before the path: a record shows only its first kilobyte.
            Logger::e("get_file for ip = [" + scale.ip + "] (file data state) err: cannot place the copy, " + why + ": " +
                      path.u8string());
            c.set_result(scale.ip, err::file_failed);
            ++refused;
        }
        if (refused < c.scales().size()) return err::ok;
        return c.scales().size() > 1 ? err::broadcast_error : err::file_failed;
    }

    int prepare(const preparation& p) {
        const file_waits& waits = c.area_state<file_waits>();
        print();
        Logger::i("get_file() " + std::string(p.create_text));
        int r = c.run(p.create, p.create_fn);
        if (r != err::ok && r != err::broadcast_error) return r;
        if (int e = continue_after(p.create_text)) return e;
        for (int polls = 1;; ++polls) {
            print();
            Logger::i("get_file() " + std::string(p.status_text));
            r = c.run(p.status, p.status_fn);
            if (r != err::ok && r != err::broadcast_error && r != err::in_progress) return r;
            pause(c, waits.poll);
            bool busy = false;
            for (const auto& [ip, code] : c.results()) busy = busy || code == err::in_progress;
            if (busy && polls >= waits.preparation_polls) {
                const std::map<std::string, int> results = c.results();
                for (const auto& [ip, code] : results) {
                    if (code != err::in_progress) continue;
                    Logger::e("get_file for ip = [" + ip + "] (" + p.status_text + " state): still in progress after " +
                              std::to_string(polls) + " polls, given up");
                    c.set_result(ip, err::file_failed);
                }
                busy = false;
            }
            if (!busy) return continue_after(p.status_text);
        }
    }

    // The digest as the scale gives it: at once (state 2), or prepared and then polled for (state 5).
    void get_file_hash_from_scale() {
        const file_waits& waits = c.area_state<file_waits>();
        byte_buffer request(1 + digest_data.size());
        request[0] = std::byte{kind.digest == digest_step::one_shot ? std::uint8_t{0x02} : std::uint8_t{0x06}};
        std::copy(digest_data.begin(), digest_data.end(), request.begin() + 1);
        int r = c.exchange_as(kind.request, request);
        take_digests(r, kind.digest == digest_step::one_shot ? reply_part::digest : reply_part::none);
        for (int polls = 0; kind.digest == digest_step::prepared && !every_scale_has_digest(); ++polls) {
            if (polls >= waits.digest_polls) {
                for (const auto& scale : c.scales()) {
                    if (digests.count(scale.ip)) continue;
                    Logger::e("get_file for ip = [" + scale.ip + "] (hash state): no digest after " + std::to_string(polls) +
                              " polls, given up");
                    digests[scale.ip];
                    c.set_result(scale.ip, err::file_failed);
                }
                break;
            }
            pause(c, waits.poll);
            r = c.exchange_as(kind.request, {std::byte{0x07}});
            take_digests(r, reply_part::status_then_digest);
        }
    }

    enum class reply_part { none, digest, status_then_digest };

    void take_digests(int r, reply_part part) {
        if (r != err::ok && r != err::broadcast_error) {
            for (const auto& scale : c.scales()) digests[scale.ip];  // keeps a value already there
            return;
        }
        std::map<std::string, reply_reader> readers;
        for (const scale_reply& reply : c.replies()) readers.emplace(reply.scale->ip, reply.reader());
        const std::map<std::string, int> results = c.results();
        for (const auto& [ip, code] : results) {
            if (digests.count(ip)) continue;
            if (code != err::ok) {
                digests[ip];
                continue;
            }
            if (part == reply_part::none) continue;
            auto found = readers.find(ip);
            if (found == readers.end()) continue;
            reply_reader& in = found->second;
            if (part == reply_part::status_then_digest) {
                const unsigned status = in.u8();
                if (!in.ok() || status != 0) continue;
            }
            digests[ip] = in.rest();
        }
    }

    bool every_scale_has_digest() const {
        for (const auto& scale : c.scales())
            if (!digests.count(scale.ip)) return false;
        return true;
    }

    // The scale's folders and its work file, placed so that nothing planted there (a link in place of
    // a folder or of the work file) can send the copy elsewhere. A copy that cannot be placed so fails
    // its scale alone.
    int open_work_file(const std::string& ip, copy_in_progress& copy) {
        const fs::path parent = copy.final_path.parent_path();
        std::error_code ec;
        const bool missing = !parent.empty() && !fs::exists(fs::symlink_status(parent, ec));
        if (missing) Logger::i("the folder " + parent.u8string() + " does not exist. CreateDirectories");
        std::string why;
        if (!copy.folder.open(copy.trusted, parent, why)) {
            Logger::e("get_file for ip = [" + ip + "] (file data state) err: cannot place the copy, " + why);
            return err::file_failed;
        }
        if (missing) Logger::i("the " + parent.u8string() + " folder has been created. ");
        // A stale work file (or a link planted under its name) goes; unlinking never touches a target.
        copy.folder.remove(copy.temp_path.filename());
        if (!copy.out.create(copy.folder, copy.temp_path.filename(), why)) {
            Logger::e("get_file for ip = [" + ip + "] (file data state) err: cannot write " + copy.temp_path.u8string() + ": " +
                      why);
            return err::file_failed;
        }
        copy.created = true;
        return err::ok;
    }

    // Takes one scale's pack; 0 when it went where it belongs, else the code that fails the scale.
    int take_pack(const std::string& ip, reply_reader in, bool& last) {
        copy_in_progress& copy = copies[ip];
        last = in.u8() == 1;
        const std::uint32_t offset = in.u32();
        const std::size_t n = in.u16();
        byte_buffer data = in.raw(n);
        if (!in.ok()) {
            Logger::e("get_file for ip = [" + ip + "] (file data state) err: the pack is shorter than it says");
            return in.error();
        }
        if (offset != copy.written) {
            Logger::e("get_file for ip = [" + ip + "] (file data state) err: pack at offset " + std::to_string(offset) + ", " +
                      std::to_string(copy.written) + " bytes received so far");
            return err::file_failed;
        }
        if (n == 0 && !last) {
            Logger::e("get_file for ip = [" + ip + "] (file data state) err: an empty pack that is not the last");
            return err::file_failed;
        }
        if (!copy.out.is_open() && !copy.created) {
            if (int r = open_work_file(ip, copy)) return r;
        }
        copy.written += n;
        store.add({&copy, ip, std::move(data), last});
        return err::ok;
    }

    // After pack_store::wait: a scale whose pack could not be stored fails.
    void take_store_failures() {
        for (auto& [ip, copy] : copies)
            if (copy.store_failed && c.results().count(ip) && c.results().at(ip) != err::file_failed)
                c.set_result(ip, err::file_failed);
    }

    // The request for pack k+1 goes out while pack k is written and hashed; the scale still answers one
    // request before it gets the next.
    int receive_data() {
        for (std::uint64_t k = 0;; ++k) {
            Logger::i("get_file() pack_id = " + std::to_string(k));
            const int r = c.exchange_as(kind.request, {std::byte{0x03}});
            store.wait();
            take_store_failures();
            if (r != err::ok && r != err::broadcast_error) {
                Logger::e("get_file (file data state)  err: " + std::to_string(r));
                return r;
            }
            bool done = true;
            std::map<std::string, reply_reader> readers;
            for (const scale_reply& reply : c.replies()) readers.emplace(reply.scale->ip, reply.reader());
            const std::map<std::string, int> results = c.results();
            for (const auto& [ip, code] : results) {
                if (code != err::ok) continue;
                auto found = readers.find(ip);
                bool last = false;
                const int taken = take_pack(ip, found != readers.end() ? found->second : reply_reader(nullptr, 0), last);
                if (taken != err::ok) {
                    c.set_result(ip, taken);
                } else if (last) {
                    c.set_result(ip, err::file_received);
                    completed.push_back(ip);
                } else {
                    done = false;
                }
                Logger::i("get_file() sending_is_done = " + std::to_string(done ? 1 : 0));
            }
            if (done) {
                store.wait();
                take_store_failures();
                return err::ok;
            }
        }
    }

    // Each complete copy against its scale's digest: a match takes the final name and is reported;
    // a mismatch, a missing digest or a failed scale is not.
    int md5_check() {
        const bool several = c.results().size() > 1;
        int result = err::ok;
        std::map<std::string, bool> matched;
        const std::map<std::string, int> results = c.results();
        for (const auto& [ip, entry] : results) {
            int code = entry;
            copy_in_progress& copy = copies[ip];
            if (code == err::file_received && copy.complete) {
                const byte_buffer& given = digests[ip];
                const bool same = given.size() >= 16 && std::equal(copy.received_digest.begin(), copy.received_digest.end(),
                                                                   reinterpret_cast<const std::uint8_t*>(given.data()));
                if (!same) {
                    Logger::e(several ? "md5_check invalid_hash_data" : "md5_check invalid_hash_data_");
                    code = err::bad_hash;
                } else {
                    // The copy is reported under its path only while that path still leads to the folder
                    // it was written in, and its names to the file that was written.
                    std::string why;
                    const held_folder::placing placed =
                        copy.folder.still_at(copy.trusted, copy.final_path.parent_path(), why)
                            ? copy.folder.rename(copy.out, copy.temp_path, copy.final_path, why)
                            : held_folder::placing::refused;
                    if (placed == held_folder::placing::refused) {
                        Logger::e("get_file for ip = [" + ip + "] (file data state) err: cannot place the copy, " + why);
                        code = err::file_failed;
                    } else if (placed == held_folder::placing::failed) {
                        Logger::e("md5_check: cannot rename " + copy.temp_path.u8string() + ": " + why);
                        code = err::file_failed;
                    } else {
                        copy.kept = true;
                        matched[ip] = true;
                    }
                }
            } else if (code == err::ok || code == err::file_received) {
                code = err::file_failed;
            }
            if (code != err::file_received) {
                c.set_result(ip, code);
                result = several ? err::broadcast_error : code;
            }
        }
        std::string all;
        for (const std::string& ip : completed) {
            if (!matched.count(ip)) continue;
            const std::string path = copies[ip].final_path.u8string();
            all += (all.empty() ? "" : "\n") + path;
            c.put_bytes(param::FilePath, bytes_of(path));
        }
        if (!all.empty()) c.put_bytes(param::ReceivedFiles, bytes_of(all));
        return result;
    }
};

int get_file_steps(command_context& c) {
    byte_buffer folder;
    if (int r = c.get_bytes(param::FolderForSaveFile, folder)) return r;
    const std::string stamp = return_current_time_and_date();
    int type = 0;
    if (int r = c.get_int(param::FileType, type)) return r;
    const get_kind* kind = find_get_kind(type);
    if (!kind) return err::bad_value;

    fetch f{c, *kind, text_of(folder), {}, {}, {}, {}, {}, {}};
    byte_buffer name_request;
    if (type == 0) {
        byte_buffer on_scale;
        if (!c.has_all({param::FileOnScale}) || c.get_bytes(param::FileOnScale, on_scale) != err::ok) return err::bad_value;
        if (c.scales().size() > 1) return err::not_for_group_mode;
        const auto slash = std::find(on_scale.rbegin(), on_scale.rend(), std::byte{'/'});
        const byte_buffer name(slash.base(), on_scale.end());
        // The name comes from outside and becomes a local file name: it must stay one plain name.
        if (!is_safe_component(name)) {
            Logger::e("get_file: the name in FileOnScale cannot be a local file name, refused");
            return err::bad_value;
        }
        f.name = text_of(name);
        payload_builder p(c);
        p.put_u8(0x01);
        if (int r = p.put_counted(on_scale, count_width::u16, "FileOnScale")) return r;
        name_request = p.take();
    } else if (*kind->extension == '\0') {
        f.name = kind->prefix;
    } else {
        std::string extension = kind->extension;
        int vistrel = 0;
        if (type == 5 && c.has(param::VistrelBackupType) && c.get_int(param::VistrelBackupType, vistrel) == err::ok && vistrel == 1)
            extension = ".evom";
        f.name = kind->prefix + stamp + extension;
    }
    if (type == 4 || type == 6) {
        int separator = -1;
        if (c.has(param::FileDataSeparator)) {
            if (int r = c.get_int(param::FileDataSeparator, separator)) return r;
        }
        if (separator != -1) f.digest_data.push_back(static_cast<std::byte>(separator & 0xFF));
    }
    if (c.has(param::VistrelBackupType)) {
        int vistrel = 0;
        if (int r = c.get_int(param::VistrelBackupType, vistrel)) return r;
        f.digest_data.push_back(std::byte{0x02});
        f.digest_data.push_back(static_cast<std::byte>(vistrel & 0xFF));
    }
    const preparation* prepare = kind->prepare;
    if (type == 7 && !c.has(param::BackupParams)) prepare = nullptr;
    if (int r = f.place_copies()) return r;
    if (c.scales().empty()) return c.fail(err::no_connection, "get_file: no scale listed, ");
    if (int r = f.refuse_paths_too_long()) return r;

    if (prepare) {
        if (int r = f.prepare(*prepare)) return r;
    }
    if (type == 0) {
        print();
        Logger::i("get_file() send_file_name");
        const int r = c.exchange_as(kind->request, name_request);
        if (r != err::ok && r != err::broadcast_error) {
            Logger::e("get_file (name state) err: " + std::to_string(r));
            return r;
        }
    }
    print();
    Logger::i("get_file() hash");
    f.get_file_hash_from_scale();
    const int go_on = f.continue_after("hash", err::ok);
    if (go_on != err::ok) return go_on;
    bool any = false;
    for (const auto& [ip, code] : c.results()) any = any || code == err::ok;
    if (any) {
        if (int r = f.receive_data()) return r;
    }
    return f.md5_check();
}

}  // namespace

int get_file(command_context& c) {
    c.log_start();
    try {
        return get_file_steps(c);
    } catch (const std::exception& e) {
        Logger::e(std::string("get_file err: ") + e.what());
        return err::unexpected;
    }
}

}  // namespace services
