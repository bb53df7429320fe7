#include "log/logger.h"

#include "log/ring_buffer_stream.h"

#include "base/console.h"
#include "base/local_time_lock.h"
#include "base/standard_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <ctime>
#include <sstream>
#include <vector>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <boost/date_time/c_time.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/log/core/record_view.hpp>
#include <boost/log/detail/thread_id.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/make_shared.hpp>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;
namespace fs = std::filesystem;

std::atomic<bool> Logger::s_initialized{false};
std::atomic<int> Logger::s_lowest{Logger::error + 1};

namespace {

constexpr std::uintmax_t rotation_size = 0x700000;
constexpr std::uintmax_t rotated_max_size = 0x2300000;
constexpr std::uintmax_t rotated_max_files = 5;
// Records waiting for the console and the file are written out at this size whatever else holds
// them back: a long command or a busy idle time must not hold an unbounded amount.
constexpr std::size_t pending_bound = 0x10000;
// Once the exit began, other threads' records wait for the exiting thread, which writes them when the
// library is unloaded: the host's own exit handlers may still run commands on their threads meanwhile.
constexpr std::size_t held_at_exit_bound = 0x400000;
// Standard output's text waits while a host thread holds stdout's lock, the file going on meanwhile; a
// batch that comes once this much waits is left out of standard output.
constexpr std::size_t console_wait_bound = pending_bound;

const char* const severity_names[] = {"trace", "debug", "info", "warning", "error"};

// Depth of the open batches on this thread.
thread_local int batch_depth = 0;

// Set when this thread's record buffer has been destroyed. A plain flag has no destructor, so it can still
// be read by what runs after the thread's own objects are gone: at exit, the destructors of static
// objects (a driver object still registered) log on the exiting thread.
thread_local bool thread_line_gone = false;
// Set when this thread's record buffer was made: its destructor is registered with the thread then.
thread_local bool thread_line_made = false;

// Set when the library's own clean-up begins, at exit or when the host unloads the library. A thread
// that makes its record buffer from then on would register a destructor with the thread, and once the
// library is unmapped the thread's end would call into nothing: such a thread logs through a record of
// its own, built on the stack.
std::atomic<bool> cleaning_up{false};

// What a thread keeps between its records: the line being built, the time-stamp text of the current
// second and its thread-id text, so a record formats only its microseconds and its message.
struct thread_line {
    std::string line;
    std::size_t gap = 0;  // where "]:  " starts in `line`
    std::string thread_id;
    std::time_t second = -1;
    long day = -1;
    char stamp[32] = {};  // "YYYY-MM-DD HH:MM:SS." of `second`, local time
    std::size_t stamp_size = 0;

    thread_line() {
        // The logging library's text of a thread id, from the id it would take itself. Its own get_id
        // registers a clean-up with the thread, which would outlive the library once the host unloads it.
        using log_thread_id = logging::aux::thread::id;
#ifdef _WIN32
        const log_thread_id native(static_cast<log_thread_id::native_type>(GetCurrentThreadId()));
#else
        const log_thread_id native(static_cast<log_thread_id::native_type>(::pthread_self()));
#endif
        std::ostringstream id;
        id << native;
        thread_id = id.str();
        line.reserve(256);
    }
    ~thread_line() { thread_line_gone = true; }
    thread_line(const thread_line&) = delete;
    thread_line& operator=(const thread_line&) = delete;

    // Builds "[stamp][severity][thread]:  message\n" in `line`; returns the record's day.
    long build(int severity, const std::string& message) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        const auto seconds = static_cast<std::time_t>(micros / 1000000);
        if (seconds != second) set_second(seconds);
        char fraction[7];
        long part = static_cast<long>(micros % 1000000);
        for (int k = 5; k >= 0; --k) {
            fraction[k] = static_cast<char>('0' + part % 10);
            part /= 10;
        }
        fraction[6] = '\0';
        line.clear();
        line += '[';
        line.append(stamp, stamp_size);
        line.append(fraction, 6);
        line += "][";
        line += severity_names[severity];
        line += "][";
        line += thread_id;
        line += "]:  ";
        gap = line.size() - 4;
        if (message.size() <= Logger::max_record_text)
            line += message;
        else
            line += Logger::clipped(message);
        if (line.back() != '\n') line += '\n';
        return day;
    }

    void set_second(std::time_t seconds) {
        std::tm storage{};
        std::time_t t = seconds;
        // Where the C runtime has no localtime_r (MinGW), Boost answers the runtime's own buffer and
        // leaves `storage` untouched: the answer is what to read.
        std::tm local{};
        {
            const std::lock_guard<std::mutex> guard(local_time::lock());
            const std::tm* answer = boost::date_time::c_time::localtime(&t, &storage);
            if (!answer) return;
            local = *answer;
        }
        const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.", local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        stamp_size = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof stamp - 1) : 0;
        second = seconds;
        day = (local.tm_year + 1900L) * 1000L + local.tm_yday;
    }
};

thread_line& this_thread_line() {
    thread_local thread_line state;
    thread_line_made = true;
    return state;
}

// The three outputs. A record reaches the in-memory log at once and waits in `pending_` for the console
// and the file, which get everything waiting in one write at each flush point.
class all_outputs {
public:
    explicit all_outputs(RingBufferStream& memory) : memory_(memory) {
        pending_.reserve(pending_bound + 4096);
        writing_.reserve(pending_bound + 4096);
    }
    void set_file(boost::shared_ptr<sinks::text_file_backend> file) { file_ = std::move(file); }

    enum class then { nothing, write_now, wake_writer };

    then add(const std::string& line, std::size_t gap, long day, bool at_once) {
        // The in-memory log puts one blank less after the prefix than the console and the file.
        const std::lock_guard<std::mutex> lock(records_);
        // One output failing must not keep the record from the others.
        try {
            std::streambuf& ring = *memory_.rdbuf();
            ring.sputn(line.data(), static_cast<std::streamsize>(gap + 3));
            ring.sputn(line.data() + gap + 4, static_cast<std::streamsize>(line.size() - gap - 4));
            ring.pubsync();  // the sync is what trims the in-memory log
        } catch (...) {
        }
        try {
            // A new file each day, told by the records' own time stamps: the file is rotated where the
            // first record of the new day starts.
            if (day > file_day_) {
                if (file_day_ >= 0) new_day_at_.push_back(file_text().size());
                file_day_ = day;
            }
            // Once the exit began, nobody but the exiting thread writes: what waits is held up to a bound.
            if (!exit_started_ || pending_.size() < held_at_exit_bound) {
                pending_ += line;
                if (console_only_) file_pending_ += line;
            }
        } catch (...) {
        }
        if (at_once || pending_.size() >= pending_bound) return then::write_now;
#ifndef _WIN32
        // Without the writer thread (before it starts, after it stopped, in a child of fork) nobody else
        // would write the record soon.
        if (!writer_running_.load(std::memory_order_relaxed)) return then::write_now;
        if (writer_idle_) return then::wake_writer;
#endif
        return then::nothing;
    }

    // Text for standard output alone, in order with the records around it.
    void add_console(const std::string& text) {
        const std::lock_guard<std::mutex> lock(records_);
        // From here on the file's text differs from the console's for this batch.
        if (!console_only_) {
            file_pending_.assign(pending_);
            console_only_ = true;
        }
        pending_ += text;
    }

#ifndef _WIN32
    void wake_writer() { wake_.notify_one(); }
#endif

    // A flush point that need not wait for the write: with the writer thread running, what waits is
    // written within its gathering time anyway.
    void hand_off() {
#ifndef _WIN32
        if (writer_running_.load(std::memory_order_relaxed)) return;
#endif
        flush();
    }

#ifndef _WIN32
    // The writer thread waits this long after the first record that finds it idle, so one write carries
    // every record of that while; records never wait longer than this for it.
    static constexpr std::chrono::milliseconds gathering{2};
    static constexpr std::chrono::milliseconds console_retry{10};

    void start_writer() {
        writer_running_ = true;
        writer_ = std::thread([this] { write_loop(); });
    }

    // At exit: the writer thread ends, and what waits is written on this thread.
    void stop_writer() {
        {
            const std::lock_guard<std::mutex> lock(records_);
            if (!writer_running_) return;
            writer_running_ = false;
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }

    // Around fork: no other thread may hold a lock of ours at the fork, since the child would wait for it
    // forever (it has only the forking thread). Taken in the lock order, released after the fork on both sides.
    void hold_for_fork() {
        writing_lock_.lock();
        records_.lock();
    }
    void release_after_fork(bool in_child) {
        if (in_child) {
            // The writer thread does not exist here, so every record is written at once; the records that
            // waited at the fork are the parent's, which writes them itself.
            writer_running_ = false;
            writer_idle_ = false;
            pending_.clear();
            file_pending_.clear();
            console_only_ = false;
            new_day_at_.clear();
            console_waiting_.clear();
            console_waits_ = false;
            exit_started_ = false;  // the exiting thread, if any, is not here
        }
        records_.unlock();
        writing_lock_.unlock();
    }
#endif

    // From the exit on only the thread that exits writes. Any other thread may be killed with the
    // process in the middle of a write, and the system keeps what it had copied: a record cut short. A
    // write already under way ends before this returns.
    void only_this_thread_writes() {
        const std::lock_guard<std::mutex> writing(writing_lock_);
        const std::lock_guard<std::mutex> lock(records_);
        exiting_thread_ = std::this_thread::get_id();
        exit_started_ = true;
    }

    // Writes everything waiting. Flushes run one after another, so the outputs keep the records' order.
    // Nothing here waits for a lock of the host's: the fork handler and every logging thread need this one.
    void flush() {
        const std::lock_guard<std::mutex> writing(writing_lock_);
        if (exit_started_ && std::this_thread::get_id() != exiting_thread_) return;
        {
            const std::lock_guard<std::mutex> lock(records_);
            if (pending_.empty() && console_waiting_.empty()) return;
            pending_.swap(writing_);
            file_pending_.swap(file_writing_);
            std::swap(console_only_, console_only_writing_);
            new_day_at_.swap(new_day_at_writing_);
        }
        write_console();
        write_file();
        writing_.clear();
        file_writing_.clear();
        console_only_writing_ = false;
        new_day_at_writing_.clear();
    }

    // The caller holds no lock of ours.
    std::string memory_contents() {
        const std::lock_guard<std::mutex> lock(records_);
        return memory_.contents();
    }

    // For standard output alone, after the batch being written: what the log's set-up and the file's
    // rotation have to say. Never written straight out, as the caller may hold a lock others need.
    void notice(const std::string& text) {
        try {
            add_console(text);
        } catch (...) {
        }
    }

private:
    // The batch goes out after what waits, in one write; when the host holds stdout's lock, it waits too.
    void write_console() {
        const bool waited = !console_waiting_.empty();
        try {
            if (console_waiting_.empty()) {
                if (writing_.empty() || standard_output::write_whole(writing_) != standard_output::outcome::busy) return;
                console_waiting_ = writing_;
            } else {
                if (console_waiting_.size() < console_wait_bound) console_waiting_ += writing_;
                if (standard_output::write_whole(console_waiting_) == standard_output::outcome::busy) return;
                console_waiting_.clear();
            }
        } catch (...) {
            console_waiting_.clear();
        }
        const bool waits = !console_waiting_.empty();
        if (waits != waited) note_console_waits(waits);
    }

    // The writer thread tries the waiting text again now and then, and learns that it waits at once.
    void note_console_waits(bool waits) {
        {
            const std::lock_guard<std::mutex> lock(records_);
            console_waits_ = waits;
        }
#ifndef _WIN32
        if (waits) wake_.notify_one();
#endif
    }

    void write_file() {
        if (!file_) return;
        const std::string& text = console_only_writing_ ? file_writing_ : writing_;
        if (text.empty()) return;  // console-only text: the file is not even opened for it
        try {
            std::size_t from = 0;
            for (const std::size_t at : new_day_at_writing_) {
                if (at > from) file_->consume(logging::record_view(), text.substr(from, at - from));
                file_->rotate_file();
                from = at;
            }
            if (from == 0)
                file_->consume(logging::record_view(), text);
            else if (from < text.size())
                file_->consume(logging::record_view(), text.substr(from));
            file_->flush();
        } catch (...) {
        }
    }

    RingBufferStream& memory_;
    boost::shared_ptr<sinks::text_file_backend> file_;  // touched under writing_lock_ only, after set-up

    std::mutex records_;  // the in-memory log and what waits
    std::string pending_;               // for the console
    std::string file_pending_;          // for the file, kept only once console-only text came
    bool console_only_ = false;
    std::vector<std::size_t> new_day_at_;  // offsets in the file's text
    long file_day_ = -1;

    std::mutex writing_lock_;  // taken before records_ when both are held
    bool exit_started_ = false;  // written under both locks, read under either
    std::thread::id exiting_thread_;
    std::string writing_;
    std::string file_writing_;
    bool console_only_writing_ = false;
    std::vector<std::size_t> new_day_at_writing_;
    std::string console_waiting_;  // for standard output, while the host holds its lock
    bool console_waits_ = false;  // under records_

    const std::string& file_text() const { return console_only_ ? file_pending_ : pending_; }

#ifndef _WIN32
    void write_loop() {
        std::unique_lock<std::mutex> lock(records_);
        const auto woken = [this] { return stopping_ || !pending_.empty(); };
        while (true) {
            writer_idle_ = true;
            // Standard output's text that waits for the host's lock is tried again now and then.
            if (console_waits_)
                wake_.wait_for(lock, console_retry, woken);
            else
                wake_.wait(lock, [this, &woken] { return woken() || console_waits_; });
            writer_idle_ = false;
            if (stopping_) break;
            if (!pending_.empty()) wake_.wait_for(lock, gathering, [this] { return stopping_; });
            if (stopping_) break;  // stop_writer writes the rest
            // What arrived during a write has waited for that write already: it goes out right after it,
            // without another gathering time, so no record waits longer than that time plus one write.
            do {
                lock.unlock();
                flush();
                lock.lock();
            } while (!pending_.empty() && !stopping_);
        }
    }

    std::thread writer_;
    std::condition_variable wake_;
    std::atomic<bool> writer_running_{false};
    bool writer_idle_ = false;     // waiting for the first record
    bool stopping_ = false;
#endif
};

// The objects below are leaked on purpose: threads may still log while static destructors run.
RingBufferStream& in_memory_log_stream() {
    static RingBufferStream* const stream = new RingBufferStream();
    return *stream;
}

// Written once by the set-up, before s_initialized is published.
all_outputs*& outputs() {
    static all_outputs* outputs = nullptr;
    return outputs;
}

// Held through the first set-up, and by the fork handlers: a child of fork never finds it half done.
std::mutex setting_up;

#ifndef _WIN32
// The outputs whose locks the fork handlers hold: set-up may publish them between prepare and release.
all_outputs* held_at_fork = nullptr;

int register_fork_handlers() {
    return ::pthread_atfork(
        [] {
            setting_up.lock();
            local_time::lock().lock();
            held_at_fork = outputs();
            if (held_at_fork) held_at_fork->hold_for_fork();
        },
        [] {
            if (held_at_fork) held_at_fork->release_after_fork(false);
            held_at_fork = nullptr;
            local_time::lock().unlock();
            setting_up.unlock();
        },
        [] {
            if (held_at_fork) held_at_fork->release_after_fork(true);
            held_at_fork = nullptr;
            local_time::lock().unlock();
            setting_up.unlock();
        });
}

// While the library loads: registering later, with the set-up lock held, could meet a fork in progress.
[[maybe_unused]] const bool fork_handlers_at_load = (Logger::keep_usable_over_fork(), true);
#endif

// Folder names are kept as UTF-8 text and become paths only here: on Windows the ANSI code page
// cannot hold every user's name (a Cyrillic APPDATA would turn into question marks).
fs::path to_path(const std::string& utf8) { return fs::u8path(utf8); }

std::string to_text(const fs::path& path) { return path.u8string(); }

boost::filesystem::path to_boost_path(const std::string& utf8) { return boost::filesystem::path(to_path(utf8).native()); }

#ifdef _WIN32
// MinGW's Boost.Log opens its files by narrow ANSI names: a folder outside the ANSI code page (a
// Cyrillic user name) would not open. Its short 8.3 name is plain ASCII where the volume keeps them.
std::string openable_folder(const std::string& utf8) {
    const std::wstring wide = to_path(utf8).wstring();
    const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (needed == 0) return utf8;
    std::wstring shorter(needed, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), shorter.data(), needed);
    if (written == 0 || written >= needed) return utf8;
    shorter.resize(written);
    return to_text(fs::path(shorter));
}
#else
std::string openable_folder(const std::string& utf8) { return utf8; }
#endif

std::optional<std::string> log_folder() {
    const std::string delim = Logger::path_delim();
#ifdef _WIN32
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || *appdata == L'\0') {
        return std::nullopt;
    }
    return to_text(fs::path(appdata)) + delim + "Korbalt" + delim + "log";
#else
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return std::nullopt;
    }
    return std::string(home) + delim + ".Korbalt" + delim + "log";
#endif
}

// The set-up's own lines go out at once, unless a thread of the host holds stdout's lock: then they
// wait for the first batch, as the set-up lock is held.
void say(all_outputs& outputs, const std::string& text) {
    if (standard_output::write_whole(text) == standard_output::outcome::busy) outputs.notice(text);
}

void report_no_file(all_outputs& outputs, const std::string& why) { say(outputs, "log file disabled: " + why + "\n"); }

bool is_link(const fs::path& path) {
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(path, ignored));
}

// The log holds scale traffic (passwords among it): owner only, whatever the umask. A link is never
// followed: its target is somebody else's file.
void make_private(const fs::path& path, fs::perms mode) {
    if (is_link(path)) return;
    std::error_code ignored;
    fs::permissions(path, mode, fs::perm_options::replace, ignored);
}

// Creates one folder level. A parent we did not create is left as it is; our own folders are
// tightened even when an older run left them open.
bool private_folder(const fs::path& path, bool tighten_existing, std::string& why) {
    if (is_link(path)) {
        why = path.string() + ": is a symbolic link";
        return false;
    }
    std::error_code ec;
    const bool created = fs::create_directory(path, ec);
    if (ec) {
        why = to_text(path) + ": " + ec.message();
        return false;
    }
    if (created || tighten_existing) {
        make_private(path, fs::perms::owner_all);
    }
    return true;
}

// Creates the active file owner-only before the sink opens it for appending.
bool private_file(const fs::path& path, std::string& why) {
#ifdef _WIN32
    std::ofstream file(path, std::ios_base::app);
    if (!file) {
        why = to_text(path) + ": cannot be opened";
        return false;
    }
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = path.string() + ": " + (errno == ELOOP ? std::string("is a symbolic link") : std::generic_category().message(errno));
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        why = path.string() + ": is not a regular file";
        return false;
    }
    make_private(path, fs::perms::owner_read | fs::perms::owner_write);
#endif
    return true;
}

// Gives each rotated file the next free number, 00 first, before the size and count bounds apply.
// The backend's own counter would start at 01 and skip one number after the files found at start.
class numbering_collector : public sinks::file::collector {
public:
    numbering_collector(all_outputs& outputs, boost::shared_ptr<sinks::file::collector> bounds, const std::string& folder,
                        const std::string& prefix, fs::path active)
        : outputs_(outputs), bounds_(std::move(bounds)), folder_(to_boost_path(folder)),
          pattern_(folder_ / (prefix + "tovalen_driver%2N.log")),
          prefix_(prefix), active_(std::move(active)) {}

    void store_file(const boost::filesystem::path& active) override {
        char number[16];
        std::snprintf(number, sizeof number, "%02u", next_++);
        const boost::filesystem::path rotated = folder_ / (prefix_ + "tovalen_driver" + number + ".log");
        boost::system::error_code ec;
        boost::filesystem::rename(active, rotated, ec);
        bounds_->store_file(ec ? active : rotated);
        // The stream library opens the next active file by name and would follow a link planted there
        // meanwhile: create it ourselves first, removing such a link (unlink does not follow it).
        std::string why;
        if (is_link(active_)) {
            std::error_code ignored;
            fs::remove(active_, ignored);
        }
        // Called while a batch is written: after that batch.
        if (!private_file(active_, why)) outputs_.notice("log file: " + why + "\n");
    }

    std::uintmax_t scan_for_files(sinks::file::scan_method method, const boost::filesystem::path&,
                                  unsigned int*) override {
        return bounds_->scan_for_files(method, pattern_, &next_);
    }

private:
    all_outputs& outputs_;
    boost::shared_ptr<sinks::file::collector> bounds_;
    boost::filesystem::path folder_;
    boost::filesystem::path pattern_;
    std::string prefix_;
    fs::path active_;
    unsigned int next_ = 0;
};

boost::shared_ptr<sinks::text_file_backend> make_file_backend(all_outputs& outputs, const std::string& folder, const std::string& prefix) {
    const std::string active = folder + "/" + prefix + "tovalen_driver.log";
    const std::string rotated = folder + "/" + prefix + "old";
    std::string why;
    const fs::path log_dir = to_path(folder);
    if (!private_folder(log_dir.parent_path(), false, why) || !private_folder(log_dir, true, why) ||
        !private_folder(to_path(rotated), true, why) || !private_file(to_path(active), why)) {
        report_no_file(outputs, why);
        return nullptr;
    }
    const std::string opened = openable_folder(folder);
    const std::string active_opened = opened + "/" + prefix + "tovalen_driver.log";
    const std::string rotated_opened = opened + "/" + prefix + "old";
    try {
        auto backend = boost::make_shared<sinks::text_file_backend>(
            keywords::file_name = to_boost_path(active_opened),
            keywords::open_mode = std::ios_base::out | std::ios_base::app,
            keywords::rotation_size = rotation_size,
            keywords::auto_flush = false,  // flushed once per batch of records, see all_outputs
            keywords::auto_newline_mode = sinks::disabled_auto_newline,  // every line ends in one already
            // The active file stays in place at exit and the next run appends to it.
            keywords::enable_final_rotation = false);
        backend->set_file_collector(boost::make_shared<numbering_collector>(
            outputs, sinks::file::make_collector(keywords::target = to_boost_path(rotated_opened), keywords::max_size = rotated_max_size,
                                        keywords::max_files = rotated_max_files),
            rotated_opened, prefix, to_path(active)));
        backend->scan_for_files();
        // A file opened after a rotation is created by the stream library with the umask's mode.
        sinks::text_file_backend* const raw = backend.get();
        backend->set_open_handler([raw](std::ostream&) {
            make_private(fs::path(raw->get_current_file_name().native()), fs::perms::owner_read | fs::perms::owner_write);
        });
        return backend;
    } catch (const std::exception& ex) {
        report_no_file(outputs, ex.what());
        return nullptr;
    }
}

void set_up(const std::string& prefix) {
    // Before the log opens its file: from here on the library opens descriptors of its own.
    standard_output::note_current();
    const std::optional<std::string> folder = log_folder();
    auto* const made = new all_outputs(in_memory_log_stream());
    if (folder) {
        say(*made, "path to log file: " + *folder + "\n");
        made->set_file(make_file_backend(*made, *folder, prefix));
    } else {
#ifdef _WIN32
        report_no_file(*made, "APPDATA is not set");
#else
        report_no_file(*made, "HOME is not set");
#endif
    }
#ifndef _WIN32
    Logger::keep_usable_over_fork();
    made->start_writer();
#endif
    outputs() = made;
    console::current().store(&Logger::console, std::memory_order_release);
    // What still waits when the process ends normally reaches the console and the file.
    std::atexit([] {
        cleaning_up.store(true, std::memory_order_release);
        if (outputs()) {
#ifndef _WIN32
            outputs()->stop_writer();
#endif
            outputs()->only_this_thread_writes();
        }
        Logger::flush();
    });
}

#ifndef _WIN32
// The loader's last step at exit, after every exit handler of the host: a handler registered before the
// library was loaded may have waited for a thread of its own inside a command, whose records wait for
// the exiting thread. (On Windows the handler above already runs at the library's detach, after the host's.)
// When the host unloads the library instead, this runs first of its clean-up, before the static objects'
// destructors and the exit handlers the library registered (a driver object still alive logs from there).
__attribute__((destructor)) void write_what_waits_at_unload() {
    cleaning_up.store(true, std::memory_order_release);
    Logger::flush();
}
#endif

}  // namespace

void Logger::init_log(const std::string& prefix) {
    if (s_initialized.load(std::memory_order_acquire)) return;
    try {
        const std::lock_guard<std::mutex> lock(setting_up);
        if (s_initialized.load(std::memory_order_relaxed)) return;
        try {
            set_up(prefix);
        } catch (const std::exception& ex) {
            try {
                standard_output::write_whole(std::string("log set-up failed: ") + ex.what() + "\n");
            } catch (...) {
            }
        } catch (...) {
            static const char failed[] = "log set-up failed\n";
            standard_output::write_whole(failed, sizeof failed - 1);
        }
        s_lowest.store(info, std::memory_order_relaxed);
        // Even after a partial failure: a second attempt would set the outputs up twice.
        s_initialized.store(true, std::memory_order_release);
    } catch (...) {
    }
}

void Logger::set_filter(int level) {
    if (!s_initialized.load(std::memory_order_acquire)) {
        return;
    }
    // Any int may come from Java: below trace keeps everything, above error drops everything.
    s_lowest.store(std::clamp(level, static_cast<int>(trace), static_cast<int>(error) + 1), std::memory_order_relaxed);
}

std::string Logger::clipped(const std::string& message) {
    if (message.size() <= max_record_text) return message;
    return clipped(message.data(), message.size());
}

std::string Logger::clipped(const char* text, std::size_t size) {
    if (size <= max_record_text) return std::string(text, size);
    // Cut on a character boundary: a UTF-8 continuation byte never starts the cut-off part.
    std::size_t cut = max_record_text;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text, cut) + "\xE2\x80\xA6 (" + std::to_string(size) + " bytes)";
}

void Logger::write(int severity, const std::string& message) {
    if (!enabled(severity) || !s_initialized.load(std::memory_order_acquire) || !outputs()) {
        return;
    }
    try {
        // Once the thread's own buffer is gone, a record of its own, built on the stack, is the safe one.
        std::optional<thread_line> late;
        const bool own_line_usable =
            !thread_line_gone && (thread_line_made || !cleaning_up.load(std::memory_order_acquire));
        thread_line& record = own_line_usable ? this_thread_line() : late.emplace();
        const long day = record.build(severity, message);
        switch (outputs()->add(record.line, record.gap, day, severity >= warning)) {
            case all_outputs::then::write_now: outputs()->flush(); break;
#ifndef _WIN32
            case all_outputs::then::wake_writer: outputs()->wake_writer(); break;
#endif
            default: break;
        }
    } catch (...) {
    }
}

// Without a writer thread, records written outside a command are written when the next one starts, and a
// command's own when it ends.
Logger::batch::batch() {
    if (batch_depth++ == 0) flush_point(false);
}

Logger::batch::~batch() {
    if (--batch_depth == 0) flush_point(false);
}

void Logger::flush() { flush_point(true); }

void Logger::keep_usable_over_fork() {
#ifndef _WIN32
    static const int registered = register_fork_handlers();
    (void)registered;
#endif
}

void Logger::console(const std::string& text) {
    if (!s_initialized.load(std::memory_order_acquire) || !outputs()) {
        standard_output::write_whole(text);
        return;
    }
    try {
        outputs()->add_console(text);
        outputs()->flush();
    } catch (...) {
    }
}

void Logger::flush_point(bool at_once) {
    if (!s_initialized.load(std::memory_order_acquire) || !outputs()) {
        return;
    }
    try {
        if (at_once)
            outputs()->flush();
        else
            outputs()->hand_off();
    } catch (...) {
    }
}

void Logger::t(const std::string& message) { write(trace, message); }
void Logger::d(const std::string& message) { write(debug, message); }
void Logger::i(const std::string& message) { write(info, message); }
void Logger::w(const std::string& message) { write(warning, message); }
void Logger::e(const std::string& message) { write(error, message); }

std::string Logger::get_memory_log_data() {
    if (!s_initialized.load(std::memory_order_acquire) || !outputs()) {
        return {};
    }
    try {
        // Under the records' lock: no record is half written or being trimmed while we copy.
        return outputs()->memory_contents();
    } catch (...) {
        return {};
    }
}

std::string Logger::path_delim() {
    static const std::string* const delim = new std::string(
        1, static_cast<char>(fs::path::preferred_separator));
    return *delim;
}
