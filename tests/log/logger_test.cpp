/*
 * Tests of the Logger as a caller sees it, through its three outputs: standard output, the active
 * file under a temporary home, and the in-memory log returned by get_memory_log_data. Most tests
 * make a TempHome, call init_log("jni_") (often under QuietStdout or a capture), log, and then
 * read each output back with the log_support helpers. Those helpers parse lines with console_gap
 * for the console and the file, or memory_gap for the memory log, and severities_of lists the
 * levels of the lines that carry a message. The tests cover calls before set-up, batches and flush
 * points, the level filter, the memory bound, broken or linked log folders, ordering against other
 * writers of standard output, long records and file modes.
 */
#include "log/logger.h"
#include "utils/device_utils.h"

#include "log_support.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>
#include <utf8.h>
#include <boost/date_time/c_time.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace log_test;
using Severities = std::vector<std::string>;

// Every logging call and a set_filter made before init_log must leave no trace: an empty memory
// log, no console output and no folder created under the temporary home.
TEST(Logger, NothingHappensBeforeInit) {
    TempHome home;
    // Standard output is captured before the calls, so any text they printed would show up in the
    // comparison below.
    testing::internal::CaptureStdout();
    Logger::t("before init");
    Logger::d("before init");
    Logger::i("before init");
    Logger::w("before init");
    Logger::e("before init");
    Logger::set_filter(0);
    EXPECT_EQ(Logger::get_memory_log_data(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Nothing of the log's folder tree may exist yet; set-up alone creates it.
    EXPECT_FALSE(fs::exists(home.root() / ".Korbalt"));

    // Nothing was kept for later either, and the set_filter(0) above had no effect.
    Logger::init_log("jni_");
    Logger::d("after init");
    Logger::i("after init");
    const std::string memory = Logger::get_memory_log_data();
    EXPECT_EQ(memory.find("before init"), std::string::npos) << memory;
    // Only "info" means the debug record was dropped: the default filter is in force, so the
    // earlier set_filter(0), which would have let debug through, was not kept.
    EXPECT_EQ(severities_of(memory, memory_gap, "after init"), Severities{"info"});
}

TEST(Logger, WarningReachesConsoleFileAndMemoryInTheirFormats) {
    TempHome home;
    fs::create_directories(home.log_dir());
    // A line from an earlier run sits in the active file before set-up, so the test can tell
    // appending from truncating.
    write_file(home.active_file(), "line of an earlier run\n");
    // A message of multi-byte text checks that all three outputs carry it byte for byte.
    const std::string message = "весы 3: тара 0,250 кг";

    // Capture starts before init_log because set-up's first console line names the log folder.
    testing::internal::CaptureStdout();
    Logger::init_log("jni_");
    Logger::w(message);
    const std::string console = testing::internal::GetCapturedStdout();

    const std::vector<std::string> lines = split_lines(console);
    ASSERT_FALSE(lines.empty());
    // The first line on the console is set-up's own notice with the folder path, not a record.
    EXPECT_EQ(lines.front(), "path to log file: " + home.log_dir().string());
    EXPECT_EQ(severities_of(console, console_gap, message), Severities{"warning"}) << console;

    const std::string file = read_file(home.active_file());
    EXPECT_EQ(file.rfind("line of an earlier run\n", 0), 0u) << "the active file is appended to";
    EXPECT_EQ(severities_of(file, console_gap, message), Severities{"warning"}) << file;

    const std::string memory = Logger::get_memory_log_data();
    EXPECT_EQ(severities_of(memory, memory_gap, message), Severities{"warning"}) << memory;
    // The memory log uses a gap of its own, so its lines do not parse with the console gap; the
    // two formats are told apart this way.
    EXPECT_EQ(severities_of(memory, console_gap, message), Severities{});
    EXPECT_EQ(memory.back(), '\n');
}

// Inside a batch a warning reaches the file at once, with everything before it; the rest goes to the writer
// thread when the outermost batch ends.
TEST(Logger, BatchedLinesReachTheFileAtAWarningAndAtItsEnd) {
    TempHome home;
    Logger::init_log("jni_");
    {
        // The batch lives to the end of this scope; records logged while it lives wait unless a
        // flush point comes.
        const Logger::batch command;
        Logger::i("before the warning");
        Logger::w("the warning");
        // The file is read right after the warning, with no waiting, so both lines must already
        // have been written on this thread by the warning itself.
        const std::string file = read_file(home.active_file());
        EXPECT_EQ(severities_of(file, console_gap, "before the warning"), Severities{"info"}) << file;
        EXPECT_EQ(severities_of(file, console_gap, "the warning"), Severities{"warning"}) << file;
        {
            // A nested batch ending does not end the command; only the outer batch's end hands the
            // rest on.
            const Logger::batch inner;
            Logger::i("inside the inner batch");
        }
        Logger::i("after the inner batch");
    }
    // The records now go through the writer thread, so the check uses file_shows for the last
    // line, as the other writer-thread tests do, instead of a single read.
    ASSERT_TRUE(file_shows(home.active_file(), "after the inner batch"));
    const std::string file = read_file(home.active_file());
    EXPECT_EQ(severities_of(file, console_gap, "inside the inner batch"), Severities{"info"}) << file;
    EXPECT_EQ(severities_of(file, console_gap, "after the inner batch"), Severities{"info"}) << file;
}

// A warning, an error and an explicit flush write everything before them at once, on the caller's thread;
// the in-memory log has every record as soon as it is logged.
TEST(Logger, WarningErrorAndFlushWriteWhatWaitsAtOnce) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    // Each case names one kind of flush point and the call that makes it.
    struct Case {
        const char* name;
        std::function<void()> flush_point;
    };
    const std::vector<Case> cases{
        {"a warning", [] { Logger::w("a warning"); }},
        {"an error", [] { Logger::e("an error"); }},
        {"an explicit flush", [] { Logger::flush(); }},
    };
    for (const Case& c : cases) {
        const std::string message = std::string("written by ") + c.name;
        // A fresh capture per case keeps one case's console text out of the next case's check.
        console_capture capture;
        Logger::i(message);
        // The memory log holds the record before any flush point is reached.
        EXPECT_EQ(severities_of(Logger::get_memory_log_data(), memory_gap, message), Severities{"info"}) << c.name;
        c.flush_point();
        // The file is read immediately after the flush point, without waiting, so the info record
        // must have been written by the flush point on this thread.
        const std::string file = read_file(home.active_file());
        const std::string console = capture.stop();
        EXPECT_EQ(severities_of(file, console_gap, message), Severities{"info"}) << c.name;
        EXPECT_EQ(severities_of(console, console_gap, message), Severities{"info"}) << c.name;
    }
}

// Without any flush point, records outside a command still reach the file within the writer's period.
TEST(Logger, RecordsOutsideACommandReachTheFileSoon) {
#ifdef _WIN32
    GTEST_SKIP() << "no writer thread on Windows: the next command or destroy writes them";
#endif
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
        Logger::i("left alone");
        // No batch, warning or flush is used, so only the writer thread can have put the line
        // there.
        EXPECT_TRUE(file_shows(home.active_file(), "left alone")) << read_file(home.active_file());
    }
}

// A process that ends normally without a flush point still writes what waits.
TEST(Logger, WaitingRecordsReachTheFileAtExit) {
#ifdef _WIN32
    GTEST_SKIP() << "the death test re-runs the program, which wine does not do reliably";
#endif
    TempHome home;
    // EXPECT_EXIT runs the block in a child process; std::exit(3) is a normal exit, so the waiting
    // record must be written on the way out, and code 3 shows that the block itself ended the
    // child.
    EXPECT_EXIT(
        {
            Logger::init_log("jni_");
            Logger::i("written before exit");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    // The parent reads what the child wrote to the same temporary home.
    EXPECT_EQ(severities_of(read_file(home.active_file()), console_gap, "written before exit"), Severities{"info"});
}

// A long command's records, more than one batch holds, reach the file whole and in order.
TEST(Logger, LongCommandReachesTheFileWholeAndInOrder) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
        // One batch spans all 100 records, about 100 KiB, more than one batch holds, so the
        // records must be passed on in several pieces without losing order.
        const Logger::batch long_command;
        // Each message is "record N " plus 1000 bytes, at most 1010 bytes, under the kilobyte a
        // record shows, so it reaches the file untruncated.
        for (int n = 0; n < 100; ++n) Logger::i("record " + std::to_string(n) + " " + std::string(1000, 'w'));
    }
    ASSERT_TRUE(file_shows(home.active_file(), "record 99 " + std::string(1000, 'w')));
    const std::vector<std::string> lines = split_lines(read_file(home.active_file()));
    ASSERT_GE(lines.size(), 100u);
    for (int n = 0; n < 100; ++n) {
        // Set-up may leave lines before these, so the last 100 lines are taken: line
        // lines.size()-100+n must be record n.
        const auto parsed = parse_line(lines[lines.size() - 100 + static_cast<std::size_t>(n)], console_gap);
        ASSERT_TRUE(parsed) << n;
        EXPECT_EQ(parsed->message, "record " + std::to_string(n) + " " + std::string(1000, 'w'));
    }
}

// A record's prefix is the local time of the record to the microsecond, the level, and the thread's id
// as the logging library writes it; the message follows the gap unchanged.
TEST(Logger, LineCarriesTheLocalTimeOfTheRecord) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    // The expected prefix is "[YYYY-MM-DD HH:MM:SS." in local time, 1+10+1+8+1 = 21 characters,
    // the length cut from the line below.
    const auto stamp_of = [](std::time_t t) {
        std::tm storage{};
        // The answer, not the storage: under MinGW Boost leaves the storage untouched.
        const std::tm* local = boost::date_time::c_time::localtime(&t, &storage);
        char text[32];
        std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S.", local);
        return std::string(text);
    };
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    // The record's second falls between before and after; if the clock ticks over a second
    // meanwhile, the line matches one of the two.
    const std::time_t before = now();
    Logger::i("stamped  record\twith tab");
    const std::time_t after = now();
    const std::vector<std::string> lines = split_lines(Logger::get_memory_log_data());
    ASSERT_FALSE(lines.empty());
    const std::string& line = lines.back();
    const auto parsed = parse_line(line, memory_gap);
    ASSERT_TRUE(parsed) << line;
    // The double space and the tab come back unchanged, so the message is not normalised.
    EXPECT_EQ(parsed->message, "stamped  record\twith tab");
    const std::string head = line.substr(0, 21);
    EXPECT_TRUE(head == stamp_of(before) || head == stamp_of(after)) << line;
    // After the 21-character head, six digits then a non-digit: the fraction of the second has
    // microsecond precision.
    EXPECT_EQ(line.substr(21, 8).find_first_not_of("0123456789"), 6u) << line;
}

TEST(Logger, EnabledFollowsTheFilter) {
    // Before init_log not even error is enabled.
    EXPECT_FALSE(Logger::enabled(Logger::error)) << "nothing is written before init_log";
    TempHome home;
    Logger::init_log("jni_");
    EXPECT_TRUE(Logger::enabled(Logger::info));
    EXPECT_FALSE(Logger::enabled(Logger::debug));
    // Levels run trace 0, debug 1, info 2, warning 3, error 4, so filter 4 keeps error alone.
    Logger::set_filter(4);
    EXPECT_FALSE(Logger::enabled(Logger::warning));
    EXPECT_TRUE(Logger::enabled(Logger::error));
    // A value below the lowest level keeps everything and one above the highest keeps nothing,
    // matching the filter test's -1000 and 1000 cases.
    Logger::set_filter(-7);
    EXPECT_TRUE(Logger::enabled(Logger::trace));
    Logger::set_filter(99);
    EXPECT_FALSE(Logger::enabled(Logger::error));
}

TEST(Logger, FilterKeepsRecordsAtOrAboveTheLevel) {
    TempHome home;
    Logger::init_log("jni_");
    struct Case {
        int level;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> all{"trace", "debug", "info", "warning", "error"};
    // Each case pairs a filter value with the severities, lowest first, that must get through when
    // one record is logged at every level.
    const std::vector<Case> cases{
        {-1000, all},
        {0, all},
        {1, {"debug", "info", "warning", "error"}},
        {2, {"info", "warning", "error"}},
        {3, {"warning", "error"}},
        {4, {"error"}},
        {5, {}},
        {1000, {}},
    };
    // No set_filter yet: set-up leaves info as the lowest level.
    Logger::d("default");
    // Set-up leaves info as the lowest level, so of these two only the info record shows.
    Logger::i("default");
    EXPECT_EQ(severities_of(Logger::get_memory_log_data(), memory_gap, "default"), Severities{"info"});

    for (const Case& c : cases) {
        // A tag per case keeps each case's lines apart in the one memory log that grows across all
        // cases.
        const std::string tag = "level " + std::to_string(c.level);
        Logger::set_filter(c.level);
        Logger::t(tag);
        Logger::d(tag);
        Logger::i(tag);
        Logger::w(tag);
        Logger::e(tag);
        EXPECT_EQ(severities_of(Logger::get_memory_log_data(), memory_gap, tag), c.shown) << tag;
    }
}

TEST(Logger, MemoryLogStaysBoundedAndStartsOnARecord) {
    TempHome home;
    Logger::init_log("jni_");

    // Multi-byte characters of every length, so that byte-wise trimming would split some.
    std::string filler;
    // Each pass adds characters of one to four bytes, ten bytes in all, so the filler stops at
    // exactly 900 bytes.
    while (filler.size() < 900) {  // a record shows at most a kilobyte of its text
        filler += "ж€\xF0\x9F\x98\x80" "a";
    }
    const auto message = [&filler](int n) { return "record " + std::to_string(n) + " " + filler; };
    // 13000 records of roughly 1000 bytes each in the memory log come to about 12.5 MiB, well past
    // the 10 MiB bound, so trimming must happen.
    const int records = 13000;  // about 12.5 MiB
    {
        QuietStdout quiet;
        for (int n = 0; n < records; ++n) {
            Logger::w(message(n));
        }
    }

    const std::string memory = Logger::get_memory_log_data();
    // The bound is 10 MiB, 10485760 bytes.
    const std::size_t bound = 10485760;
    const std::size_t record_size = message(0).size() + 100;
    EXPECT_LE(memory.size(), bound);
    // Trimming drops one 1 MiB step plus at most one partial record to reach a line start, so at
    // least 10485760 - 1048576 - record_size bytes remain.
    EXPECT_GE(memory.size(), bound - 1048576 - record_size) << "trimmed more than one step";
    // Valid UTF-8 after trimming shows no cut went through the middle of a character.
    EXPECT_TRUE(utf8::is_valid(memory.begin(), memory.end()));

    const std::vector<std::string> lines = split_lines(memory);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(memory.back(), '\n');
    // The kept lines are the newest ones, so line k must be record first + k; if 9500 lines
    // remain, the first is record 3500.
    const int first = records - static_cast<int>(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto parsed = parse_line(lines[k], memory_gap);
        ASSERT_TRUE(parsed) << "line " << k << " is not a whole record: " << lines[k].substr(0, 80);
        ASSERT_EQ(parsed->message, message(first + static_cast<int>(k))) << "line " << k;
    }
}

// Whatever is wrong with the log folder, set-up goes on without the file and says so.
struct FolderProblem {
    // The case name prints in failures and becomes the test's suffix.
    const char* name;
    // Breaks the home or the log folder before init_log runs.
    std::function<void(const TempHome&)> arrange;
    friend void PrintTo(const FolderProblem& c, std::ostream* os) { *os << c.name; }
};

class LogFolderProblem : public testing::TestWithParam<FolderProblem> {};

// Whatever the folder problem, set-up says the file is disabled and the warning still reaches the
// console and the memory log.
TEST_P(LogFolderProblem, ConsoleAndMemoryStillWork) {
    TempHome home;
    GetParam().arrange(home);

    testing::internal::CaptureStdout();
    Logger::init_log("jni_");
    Logger::w("still logging");
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_NE(console.find("log file disabled: "), std::string::npos) << console;
    EXPECT_EQ(severities_of(console, console_gap, "still logging"), Severities{"warning"}) << console;
    EXPECT_EQ(severities_of(Logger::get_memory_log_data(), memory_gap, "still logging"), Severities{"warning"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFolderProblem,
    testing::Values(
        FolderProblem{"HomeUnset", [](const TempHome&) { platform::unset_user_folder(); }},
        FolderProblem{"HomeEmpty", [](const TempHome&) { platform::set_user_folder_empty(); }},
        FolderProblem{"HomeMissing",
                      [](const TempHome& h) { platform::set_user_folder(h.root() / "gone"); }},
        FolderProblem{"HomeIsAFile",
                      [](const TempHome& h) {
                          // The home path points at a plain file, so no folder can be made under
                          // it.
                          write_file(h.root() / "file", "x");
                          platform::set_user_folder(h.root() / "file");
                      }},
        FolderProblem{"LogFolderIsAFile",
                      [](const TempHome& h) {
                          // The log folder's own path is taken by a plain file while its parent
                          // exists.
                          fs::create_directories(h.log_dir().parent_path());
                          write_file(h.log_dir(), "x");
                      }},
        FolderProblem{"RotatedFolderIsAFile",
                      [](const TempHome& h) {
                          fs::create_directories(h.log_dir());
                          write_file(h.rotated_dir(), "x");
                      }},
        FolderProblem{"ActiveFileIsAFolder",
                      [](const TempHome& h) { fs::create_directories(h.active_file()); }},
        // A link where a log folder or file belongs is never followed: its target is somebody else's.
        FolderProblem{"LogFolderIsALink",
                      [](const TempHome& h) {
                          // The log folder is a link to a real, writable folder; set-up must still
                          // refuse it and disable the file.
                          fs::create_directories(h.log_dir().parent_path());
                          fs::create_directories(h.root() / "elsewhere");
                          fs::create_directory_symlink(h.root() / "elsewhere", h.log_dir());
                      }},
        FolderProblem{"RotatedFolderIsALink",
                      [](const TempHome& h) {
                          fs::create_directories(h.log_dir());
                          fs::create_directories(h.root() / "elsewhere");
                          fs::create_directory_symlink(h.root() / "elsewhere", h.rotated_dir());
                      }},
        FolderProblem{"ActiveFileIsALink",
                      [](const TempHome& h) {
                          fs::create_directories(h.log_dir());
                          write_file(h.root() / "victim", "keep");
                          // The target gets mode 0744, which differs from the 0600 the log gives
                          // its own files.
                          fs::permissions(h.root() / "victim", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
                          fs::create_symlink(h.root() / "victim", h.active_file());
                      }}),
    [](const testing::TestParamInfo<FolderProblem>& info) { return std::string(info.param.name); });

TEST(Logger, LinkedFileIsNeitherWrittenNorChmodded) {
    TempHome home;
    fs::create_directories(home.log_dir());
    write_file(home.root() / "victim", "keep");
    // The mode is read before set-up so that a chmod made through the link would show.
    const fs::perms before = fs::status(home.root() / "victim").permissions();
    fs::create_symlink(home.root() / "victim", home.active_file());
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
        Logger::w("must not reach the victim");
    }
    // Neither the content nor the mode of the link's target may change.
    EXPECT_EQ(read_file(home.root() / "victim"), "keep");
    EXPECT_EQ(fs::status(home.root() / "victim").permissions(), before);
}

// Text for standard output alone goes out as it is, after the records logged before it and before those
// logged after it, and reaches neither the file nor the in-memory log. Before set-up it is printed at once.
TEST(Logger, ConsoleTextKeepsItsPlaceAmongTheRecordsOnStandardOutputOnly) {
    TempHome home;
    testing::internal::CaptureStdout();
    // Before set-up, console() writes straight to standard output.
    Logger::console("printed before set-up\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "printed before set-up\n");
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    // Multi-line raw text with no record prefix, so it cannot be mistaken for a record.
    const std::string raw = "json data: \n{\n  \"a\": 1\n}\n";
    console_capture first;
    Logger::i("record before");
    Logger::console(raw);
    // The first capture stops right after console(), so the raw text and everything logged before
    // it must already be out when console() returns.
    const std::string at_once = first.stop();
    console_capture second;
    Logger::i("record after");
    // The flush puts "record after" out before the second capture stops.
    Logger::flush();
    const std::string console = at_once + second.stop();

    const std::size_t raw_at = at_once.find(raw);
    ASSERT_NE(raw_at, std::string::npos) << "console() returns once its text is written: " << at_once;
    const std::vector<std::string> before = split_lines(at_once.substr(0, raw_at));
    ASSERT_FALSE(before.empty());
    const auto last_before = parse_line(before.back(), console_gap);
    ASSERT_TRUE(last_before) << console;
    EXPECT_EQ(last_before->message, "record before");
    // The first line after the raw text must be the next record, with nothing between them.
    const auto first_after = parse_line(split_lines(console.substr(raw_at + raw.size())).at(0), console_gap);
    ASSERT_TRUE(first_after) << console;
    EXPECT_EQ(first_after->message, "record after");

    const std::string file = read_file(home.active_file());
    EXPECT_EQ(file.find("json data"), std::string::npos) << file;
    const std::vector<std::string> lines = split_lines(file);
    ASSERT_GE(lines.size(), 2u);
    // The two records are the last two lines of the file, adjacent: the raw text never entered it.
    const auto file_before = parse_line(lines[lines.size() - 2], console_gap);
    const auto file_after = parse_line(lines.back(), console_gap);
    ASSERT_TRUE(file_before && file_after) << file;
    EXPECT_EQ(file_before->message, "record before");
    EXPECT_EQ(file_after->message, "record after");
    EXPECT_EQ(Logger::get_memory_log_data().find("json data"), std::string::npos);
}

// The library writes standard output itself, past the C library's buffer: what the host printed through
// stdio or std::cout and left in that buffer goes out first. The host's text has no line end, so no
// buffering mode of stdout writes it on its own.
TEST(Logger, HostTextWaitingInTheStdioBufferGoesOutBeforeTheRecords) {
#ifdef _WIN32
    GTEST_SKIP() << "standard output is put on a file with POSIX calls here";
#else
    TempHome home;
    struct row {
        const char* name;
        std::function<void(const std::string&)> print;
    };
    const row rows[] = {
        {"printf", [](const std::string& text) { std::printf("%s", text.c_str()); }},
        {"std::cout", [](const std::string& text) { std::cout << text; }},
    };
    const fs::path out = home.root() / "stdout.txt";
    {
        // Standard output is the file before the log is set up: the log writes only to the file it noted then.
        StdoutToFile to_file(out);
        ASSERT_TRUE(to_file.redirected());
        Logger::init_log("jni_");
        for (const row& r : rows) {
            // The host's text has no line end, so it stays in the stdio buffer.
            r.print(std::string("host text through ") + r.name + " ");
            // The warning writes at once; had the library not put out the waiting stdio text
            // first, the record would come before the host text in the file.
            Logger::w(std::string("record after the host text through ") + r.name);  // a warning is written at once
        }
    }
    const std::string console = read_file(out);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string host = std::string("host text through ") + r.name + " ";
        const std::string message = std::string("record after the host text through ") + r.name;
        const std::size_t host_at = console.find(host);
        const std::size_t record_at = console.find(message);
        ASSERT_NE(host_at, std::string::npos) << console;
        ASSERT_NE(record_at, std::string::npos) << console;
        EXPECT_LT(host_at, record_at) << console;
        // The record starts right after the host's text, whole.
        const auto record = parse_line(console.substr(host_at + host.size(), record_at + message.size() - host_at - host.size()), console_gap);
        ASSERT_TRUE(record) << console;
        EXPECT_EQ(record->message, message);
    }
#endif
}

// The text conversions sit below the log and print their errors themselves: once the log is set up
// those lines wait their turn behind the records logged before them.
TEST(Logger, ConversionErrorsPrintInOrderWithTheRecords) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    struct row {
        const char* name;
        std::function<void()> fail;
        const char* printed;
    };
    const row rows[] = {
        {"narrow to wide", [] { device_utils::wstr(std::string("ok\xFF")); }, "wstr err: "},
        {"wide to narrow", [] { device_utils::str(std::wstring(1, static_cast<wchar_t>(0xD800))); }, "str error: "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        console_capture capture;
        Logger::i("record before");
        r.fail();
        Logger::i("record after");
        Logger::flush();
        const std::string console = capture.stop();
        const std::size_t before = console.find("record before");
        // The error text is searched with a newline before it, so it must begin a line of its own,
        // not be glued to a record.
        const std::size_t printed = console.find(std::string("\n") + r.printed);
        const std::size_t after = console.find("record after");
        ASSERT_NE(printed, std::string::npos) << console;
        EXPECT_LT(before, printed) << console;
        EXPECT_LT(printed, after) << console;
    }
}

TEST(Logger, LongRecordShowsItsFirstKilobyteAndItsSize) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
        // "big " plus 10 MiB of text is 4 + 10485760 = 10485764 bytes, the size the tail reports.
        Logger::w("big " + std::string(10 * 1024 * 1024, 'p'));
    }
    const std::string memory = Logger::get_memory_log_data();
    // The expected end of the line: a three-byte marker, then the record's full size in bytes.
    const std::string tail = "\xE2\x80\xA6 (10485764 bytes)\n";
    ASSERT_GE(memory.size(), tail.size());
    EXPECT_EQ(memory.substr(memory.size() - tail.size()), tail);
    // Only about the first kilobyte is kept, so both the memory log and the file stay under 2 KiB.
    EXPECT_LT(memory.size(), 2048u);
    EXPECT_LT(fs::file_size(home.active_file()), 2048u);
}

TEST(Logger, FileThatFailsAfterSetUpDoesNotStopTheOtherOutputs) {
    TempHome home;
    testing::internal::CaptureStdout();
    Logger::init_log("jni_");
    // The folder vanishes and a plain file takes its place: the sink cannot (re)open its file.
    fs::remove_all(home.log_dir());
    write_file(home.log_dir(), "x");
    Logger::w("after the folder went");
    Logger::e("and once more");
    const std::string console = testing::internal::GetCapturedStdout();

    // Console and memory keep receiving records after the file has failed.
    EXPECT_EQ(severities_of(console, console_gap, "and once more"), Severities{"error"}) << console;
    const std::string memory = Logger::get_memory_log_data();
    EXPECT_EQ(severities_of(memory, memory_gap, "after the folder went"), Severities{"warning"});
    EXPECT_EQ(severities_of(memory, memory_gap, "and once more"), Severities{"error"});
}

// The log holds scale traffic: our folders 0700 and files 0600, whatever the umask.
struct ModeCase {
    const char* name;
    std::function<void(const TempHome&)> arrange;
    // The mode the log's parent folder must have after set-up: 0700 when set-up made it, and
    // otherwise the mode it already had.
    unsigned korbalt_mode;  // a parent we did not create keeps its mode
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class LogFileModes : public testing::TestWithParam<ModeCase> {};

TEST_P(LogFileModes, FolderAndFilesAreOwnerOnly) {
    // The umask is cleared below so that the modes checked come from the log itself, not from the
    // umask.
    if (!platform::posix_modes) GTEST_SKIP() << "Windows files have no mode bits";
#ifndef _WIN32
    ::umask(0);
#endif
    TempHome home;
    GetParam().arrange(home);
    testing::internal::CaptureStdout();
    Logger::init_log("jni_");
    Logger::w("private");
    testing::internal::GetCapturedStdout();

    // A fresh parent is made 0700, while one left at 0755 by an older run keeps 0755.
    EXPECT_EQ(mode_of(home.log_dir().parent_path()), GetParam().korbalt_mode);
    // The log's own folders and its active file are brought to 0700 and 0600 even when they were
    // left wider.
    EXPECT_EQ(mode_of(home.log_dir()), 0700u);
    EXPECT_EQ(mode_of(home.rotated_dir()), 0700u);
    EXPECT_EQ(mode_of(home.active_file()), 0600u);
    EXPECT_EQ(severities_of(read_file(home.active_file()), console_gap, "private"), Severities{"warning"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileModes,
    testing::Values(ModeCase{"Fresh", [](const TempHome&) {}, 0700u},
                    ModeCase{"LeftOpenByAnOlderRun",
                             [](const TempHome& h) {
                                 // An older run's state: the folders exist at 0755 and the active
                                 // file at 0644 with a line in it.
                                 fs::create_directories(h.rotated_dir());
                                 write_file(h.active_file(), "old\n");
                                 for (const fs::path& p : {h.log_dir().parent_path(), h.log_dir(), h.rotated_dir()}) {
                                     fs::permissions(p, fs::perms(0755));
                                 }
                                 fs::permissions(h.active_file(), fs::perms(0644));
                             },
                             0755u}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
