#include "log/logger.h"

#include "log/ring_buffer_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/locale/generator.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <boost/make_shared.hpp>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace keywords = boost::log::keywords;
namespace fs = std::filesystem;
using logging::trivial::severity_level;

struct Logger::severity_logger : logging::sources::severity_logger_mt<severity_level> {};

std::atomic<bool> Logger::s_initialized{false};
std::atomic<int> Logger::s_lowest{logging::trivial::fatal + 1};

namespace {

constexpr std::uintmax_t rotation_size = 0x700000;
constexpr std::uintmax_t rotated_max_size = 0x2300000;
constexpr std::uintmax_t rotated_max_files = 5;

// The console and the file put one more blank after the prefix than the in-memory log, whose format
// is "[%TimeStamp%][%Severity%][%ThreadID%]: %Message%".
const char* const COMMON_FMT = "[%TimeStamp%][%Severity%][%ThreadID%]:  %Message%";
const char* const PREFIX_END = "]:  ";

// Depth of the open batches on this thread, and whether the record being written must be flushed
// (the synchronous sink consumes it on the thread that logs it).
thread_local int batch_depth = 0;
thread_local bool flush_record = true;

// The three outputs behind one sink, so a record is formatted once for all of them.
class all_outputs : public sinks::basic_formatted_sink_backend<char> {
public:
    all_outputs(std::ostream& console, RingBufferStream& memory) : console_(console), memory_(memory) {}
    void set_file(boost::shared_ptr<sinks::text_file_backend> file) { file_ = std::move(file); }

    void consume(const logging::record_view& rec, const string_type& line) {
        const std::size_t gap = line.find(PREFIX_END);
        const bool newline = line.empty() || line.back() != '\n';
        // One output failing must not keep the record from the others.
        try {
            if (gap == std::string::npos) {
                memory_.write(line.data(), static_cast<std::streamsize>(line.size()));
            } else {
                memory_.write(line.data(), static_cast<std::streamsize>(gap + 3));
                memory_.write(line.data() + gap + 4, static_cast<std::streamsize>(line.size() - gap - 4));
            }
            if (newline) memory_.put('\n');
            memory_.flush();  // the flush is what trims the in-memory log
        } catch (...) {
        }
        try {
            console_.write(line.data(), static_cast<std::streamsize>(line.size()));
            if (newline) console_.put('\n');
            if (flush_record) console_.flush();
        } catch (...) {
        }
        if (!file_) return;
        try {
            // A new file each day, told by the record's own time stamp: one comparison per record.
            const auto stamp = logging::extract<boost::posix_time::ptime>("TimeStamp", rec);
            if (stamp && !stamp->is_special()) {
                const long day = static_cast<long>(stamp->date().day_number());
                if (day > file_day_) {
                    if (file_day_ >= 0) file_->rotate_file();
                    file_day_ = day;
                }
            }
            file_->consume(rec, line);
            if (flush_record) file_->flush();
        } catch (...) {
        }
    }

    void flush() {
        try {
            console_.flush();
        } catch (...) {
        }
        try {
            if (file_) file_->flush();
        } catch (...) {
        }
    }

    // The caller holds the sink's backend lock.
    std::string memory_contents() { return memory_.contents(); }

private:
    std::ostream& console_;
    RingBufferStream& memory_;
    boost::shared_ptr<sinks::text_file_backend> file_;
    long file_day_ = -1;
};

using all_outputs_sink = sinks::synchronous_sink<all_outputs>;

// The objects below are leaked on purpose: threads may still log while static destructors run.
RingBufferStream& in_memory_log_stream() {
    static RingBufferStream* const stream = new RingBufferStream();
    return *stream;
}

// Written once by the set-up, before s_initialized is published.
boost::shared_ptr<all_outputs_sink>& outputs_sink() {
    static auto* const sink = new boost::shared_ptr<all_outputs_sink>();
    return *sink;
}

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

void report_no_file(const std::string& why) {
    std::cout << "log file disabled: " << why << std::endl;
}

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
    numbering_collector(boost::shared_ptr<sinks::file::collector> bounds, const std::string& folder,
                        const std::string& prefix, fs::path active)
        : bounds_(std::move(bounds)), folder_(to_boost_path(folder)),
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
        if (!private_file(active_, why)) std::cout << "log file: " << why << std::endl;
    }

    std::uintmax_t scan_for_files(sinks::file::scan_method method, const boost::filesystem::path&,
                                  unsigned int*) override {
        return bounds_->scan_for_files(method, pattern_, &next_);
    }

private:
    boost::shared_ptr<sinks::file::collector> bounds_;
    boost::filesystem::path folder_;
    boost::filesystem::path pattern_;
    std::string prefix_;
    fs::path active_;
    unsigned int next_ = 0;
};

boost::shared_ptr<sinks::text_file_backend> make_file_backend(const std::string& folder, const std::string& prefix) {
    const std::string active = folder + "/" + prefix + "tovalen_driver.log";
    const std::string rotated = folder + "/" + prefix + "old";
    std::string why;
    const fs::path log_dir = to_path(folder);
    if (!private_folder(log_dir.parent_path(), false, why) || !private_folder(log_dir, true, why) ||
        !private_folder(to_path(rotated), true, why) || !private_file(to_path(active), why)) {
        report_no_file(why);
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
            keywords::auto_flush = false,  // flushed per record outside a batch, see all_outputs
            // The active file stays in place at exit and the next run appends to it.
            keywords::enable_final_rotation = false);
        backend->set_file_collector(boost::make_shared<numbering_collector>(
            sinks::file::make_collector(keywords::target = to_boost_path(rotated_opened), keywords::max_size = rotated_max_size,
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
        report_no_file(ex.what());
        return nullptr;
    }
}

void set_up(const std::string& prefix) {
    const auto core = logging::core::get();
    // A sink that cannot write (full disk, vanished folder) must never take the caller down.
    core->set_exception_handler(logging::make_exception_suppressor());
    core->add_global_attribute("ThreadID", logging::attributes::current_thread_id());

    const std::optional<std::string> folder = log_folder();
    if (folder) {
        std::cout << "path to log file: " << *folder << std::endl;
    }
    logging::register_simple_formatter_factory<severity_level, char>("Severity");
    auto outputs = boost::make_shared<all_outputs>(std::cout, in_memory_log_stream());
    if (folder) {
        outputs->set_file(make_file_backend(*folder, prefix));
    } else {
#ifdef _WIN32
        report_no_file("APPDATA is not set");
#else
        report_no_file("HOME is not set");
#endif
    }
    auto sink = boost::make_shared<all_outputs_sink>(outputs);
    sink->set_formatter(logging::parse_formatter(COMMON_FMT));
    try {
        sink->imbue(boost::locale::generator()("ru_RU.utf-8"));
    } catch (const std::exception& ex) {
        std::cout << "log file locale: " << ex.what() << std::endl;
    }
    core->add_sink(sink);
    outputs_sink() = sink;
    logging::add_common_attributes();
    core->set_filter(logging::trivial::severity >= logging::trivial::info);
}

}  // namespace

Logger::severity_logger& Logger::s_logger() {
    static severity_logger* const logger = new severity_logger();
    return *logger;
}

void Logger::init_log(const std::string& prefix) {
    static std::once_flag once;
    try {
        std::call_once(once, [&prefix] {
            try {
                set_up(prefix);
            } catch (const std::exception& ex) {
                std::cout << "log set-up failed: " << ex.what() << std::endl;
            } catch (...) {
                std::cout << "log set-up failed" << std::endl;
            }
            s_lowest.store(info, std::memory_order_relaxed);
            // Even after a partial failure: a second attempt would register the sinks twice.
            s_initialized.store(true, std::memory_order_release);
        });
    } catch (...) {
    }
}

void Logger::set_filter(int level) {
    if (!s_initialized.load(std::memory_order_acquire)) {
        return;
    }
    // Any int may come from Java: below trace keeps everything, above fatal drops everything.
    const int lowest = std::clamp(level, static_cast<int>(trace), static_cast<int>(logging::trivial::fatal) + 1);
    // The cheap pre-check of enabled() and the core's filter say the same.
    s_lowest.store(lowest, std::memory_order_relaxed);
    try {
        logging::core::get()->set_filter(logging::trivial::severity >= static_cast<severity_level>(lowest));
    } catch (...) {
    }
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
    if (!enabled(severity) || !s_initialized.load(std::memory_order_acquire)) {
        return;
    }
    try {
        flush_record = batch_depth == 0 || severity >= warning;
        if (message.size() <= max_record_text)
            BOOST_LOG_SEV(s_logger(), static_cast<severity_level>(severity)) << message;
        else
            BOOST_LOG_SEV(s_logger(), static_cast<severity_level>(severity)) << clipped(message);
    } catch (...) {
    }
}

Logger::batch::batch() { ++batch_depth; }

Logger::batch::~batch() {
    if (--batch_depth == 0) flush();
}

void Logger::flush() {
    if (!s_initialized.load(std::memory_order_acquire) || !outputs_sink()) {
        return;
    }
    try {
        outputs_sink()->locked_backend()->flush();
    } catch (...) {
    }
}

void Logger::t(const std::string& message) { write(trace, message); }
void Logger::d(const std::string& message) { write(debug, message); }
void Logger::i(const std::string& message) { write(info, message); }
void Logger::w(const std::string& message) { write(warning, message); }
void Logger::e(const std::string& message) { write(error, message); }

std::string Logger::get_memory_log_data() {
    if (!s_initialized.load(std::memory_order_acquire) || !outputs_sink()) {
        return {};
    }
    try {
        // Under the sink's backend lock: no record is half written or being trimmed while we copy.
        return outputs_sink()->locked_backend()->memory_contents();
    } catch (...) {
        return {};
    }
}

std::string Logger::path_delim() {
    static const std::string* const delim = new std::string(
        1, static_cast<char>(fs::path::preferred_separator));
    return *delim;
}
