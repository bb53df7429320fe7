#include "log/logger.h"

#include "log_support.h"
#include "support/console_capture.h"
#include "support/one_piece_text.h"

#include "base/standard_output.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace log_test;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

TEST(LogThreaded, ConcurrentFirstInitSetsUpOnce) {
    TempHome home;
    const int threads = 8;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();

    testing::internal::CaptureStdout();
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; ++k) {
        workers.emplace_back([start, k] {
            start.wait();
            Logger::init_log("jni_");
            // Logged right after init_log returns: set-up must be complete by then on every thread.
            Logger::w("thread " + std::to_string(k));
        });
    }
    go.set_value();
    for (std::thread& t : workers) {
        t.join();
    }
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(count_of(console, "path to log file: "), 1u) << console;
    const std::string file = read_file(home.active_file());
    const std::string memory = Logger::get_memory_log_data();
    for (int k = 0; k < threads; ++k) {
        const std::string message = "thread " + std::to_string(k);
        EXPECT_EQ(severities_of(console, console_gap, message), std::vector<std::string>{"warning"}) << message;
        EXPECT_EQ(severities_of(file, console_gap, message), std::vector<std::string>{"warning"}) << message;
        EXPECT_EQ(severities_of(memory, memory_gap, message), std::vector<std::string>{"warning"}) << message;
    }
}

// Readers copy the memory log while writers push it past its bound: every copy is whole lines.
TEST(LogThreaded, MemoryLogCopiesAreConsistentWhileWriting) {
    TempHome home;
    Logger::init_log("jni_");
    const int writers = 4;
    const int records = 700;
    std::string filler;
    while (filler.size() < 900) {  // a record shows at most a kilobyte of its text
        filler += "вес ";
    }

    std::atomic<int> running{writers};
    std::vector<std::string> problems;
    int copies = 0;
    {
        QuietStdout quiet;
        std::vector<std::thread> threads;
        for (int k = 0; k < writers; ++k) {
            threads.emplace_back([&, k] {
                for (int n = 0; n < records; ++n) {
                    Logger::i(std::to_string(k) + ":" + std::to_string(n) + " " + filler);
                }
                --running;
            });
        }
        while (running.load() > 0 || copies == 0) {
            const std::string copy = Logger::get_memory_log_data();
            ++copies;
            if (copy.size() > 10485760 || (!copy.empty() && copy.back() != '\n') ||
                !utf8::is_valid(copy.begin(), copy.end()) ||
                (!copy.empty() && !parse_line(copy.substr(0, copy.find('\n')), memory_gap))) {
                problems.push_back(copy.substr(0, 120));
            }
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " bad copies of " << copies << ", first: " << problems.front();

    // The writers went well past the bound, and the newest record of each is still there.
    const std::string last = Logger::get_memory_log_data();
    EXPECT_LE(last.size(), 10485760u);
    EXPECT_TRUE(parse_line(last.substr(0, last.find('\n')), memory_gap)) << last.substr(0, 120);
    for (int k = 0; k < writers; ++k) {
        const std::string message = std::to_string(k) + ":" + std::to_string(records - 1) + " " + filler;
        EXPECT_EQ(severities_of(last, memory_gap, message), std::vector<std::string>{"info"}) << k;
    }
}

// Threads running commands side by side, with warnings in between and records outside any command: the
// file and the console get every record once, as a whole line, each thread's in the order it wrote them.
TEST(LogThreaded, BatchesOfSeveralThreadsReachTheOutputsWholeAndInOrder) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    const int threads = 4;
    const int commands = 60;
    const int per_command = 12;
    console_capture capture;
    {
        std::vector<std::thread> workers;
        for (int k = 0; k < threads; ++k) {
            workers.emplace_back([k] {
                for (int c = 0; c < commands; ++c) {
                    Logger::i("t" + std::to_string(k) + " outside " + std::to_string(c));
                    const Logger::batch command;
                    for (int n = 0; n < per_command; ++n) {
                        const std::string text = "t" + std::to_string(k) + " c" + std::to_string(c) + " n" + std::to_string(n);
                        if (n == 5 && c % 7 == 0)
                            Logger::w(text);
                        else
                            Logger::i(text);
                    }
                }
            });
        }
        for (std::thread& t : workers) t.join();
    }
    Logger::flush();
    const std::string console = capture.stop();
    const std::string file = read_file(home.active_file());

    for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"console", console}, {"file", file}}) {
        std::vector<std::vector<std::string>> seen(threads);
        int bad_lines = 0;
        for (const std::string& line : split_lines(text)) {
            const auto parsed = parse_line(line, console_gap);
            if (!parsed) {
                if (line.rfind("[", 0) == 0) ++bad_lines;
                continue;
            }
            const std::string& m = parsed->message;
            if (m.size() > 1 && m[0] == 't') seen[static_cast<std::size_t>(m[1] - '0')].push_back(m);
        }
        EXPECT_EQ(bad_lines, 0) << name;
        for (int k = 0; k < threads; ++k) {
            std::vector<std::string> expected;
            for (int c = 0; c < commands; ++c) {
                expected.push_back("t" + std::to_string(k) + " outside " + std::to_string(c));
                for (int n = 0; n < per_command; ++n)
                    expected.push_back("t" + std::to_string(k) + " c" + std::to_string(c) + " n" + std::to_string(n));
            }
            EXPECT_EQ(seen[static_cast<std::size_t>(k)], expected) << name << " thread " << k;
        }
    }
}

}  // namespace

// Text printed through console() while other threads log comes out whole, and so does every record.
TEST(LogThreaded, ConsoleTextAndRecordsNeverCutThroughEachOther) {
    TempHome home;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    // Long lines: a text written in several pieces would let a batch in between.
    const std::string printed = "json data: \n" + std::string(3000, 'j') + "\n" + std::string(3000, 'k') + "\n";
    const int prints = 50;
    console_capture capture;
    std::atomic<bool> done{false};
    std::atomic<int> logging{0};
    std::vector<std::thread> loggers;
    for (int k = 0; k < 3; ++k)
        loggers.emplace_back([&done, &logging, k] {
            for (int n = 0; !done.load(); ++n) {
                Logger::i("thread " + std::to_string(k) + " record " + std::to_string(n));
                if (n == 0) ++logging;
            }
        });
    // The prints start once every thread logs: a thread started late would leave them nothing to cut.
    const auto started_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (logging.load() < 3 && std::chrono::steady_clock::now() < started_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int n = 0; n < prints; ++n) {
        Logger::console(printed);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
    for (std::thread& t : loggers) t.join();
    Logger::flush();
    const std::string console = capture.stop();

    EXPECT_EQ(count_of(console, printed), static_cast<std::size_t>(prints));
    std::size_t records = 0;
    for (const std::string& line : split_lines(console)) {
        if (line == "json data: " || line == std::string(3000, 'j') || line == std::string(3000, 'k')) continue;
        ASSERT_TRUE(parse_line(line, console_gap)) << "a line cut by another: " << line.substr(0, 200);
        ++records;
    }
    EXPECT_GT(records, 0u);
}

#ifndef _WIN32
// Standard output that can hold a write until the test lets it go, and notes when each write came and went.
class held_console : public std::streambuf {
public:
    using clock = std::chrono::steady_clock;
    struct write {
        std::string text;
        clock::time_point came, went;
    };

    // The next write waits in here until release().
    void hold_next() {
        const std::lock_guard<std::mutex> lock(m_);
        hold_ = true;
        released_ = false;
    }
    void release() {
        const std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (bounded) for a write whose text holds `part`; the index of that write, if one came.
    std::optional<std::size_t> wait_for(const std::string& part) {
        std::unique_lock<std::mutex> lock(m_);
        std::optional<std::size_t> found;
        changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            for (std::size_t k = 0; k < writes_.size() && !found; ++k)
                if (writes_[k].text.find(part) != std::string::npos) found = k;
            return found.has_value();
        });
        return found;
    }
    // Waits (bounded) until a held write is inside.
    bool wait_held() {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return holding_; });
    }
    write at(std::size_t k) {
        const std::lock_guard<std::mutex> lock(m_);
        return writes_[k];
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::unique_lock<std::mutex> lock(m_);
        writes_.push_back({std::string(text, static_cast<std::size_t>(count)), clock::now(), {}});
        const std::size_t k = writes_.size() - 1;
        if (hold_) {
            hold_ = false;
            holding_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(5), [&] { return released_; });
            holding_ = false;
        }
        writes_[k].went = clock::now();
        changed_.notify_all();
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    std::vector<write> writes_;
    bool hold_ = false, holding_ = false, released_ = false;
};

// The console the log writes to while the test below runs (the log's standard output is diverted to it).
held_console* watched_console = nullptr;

// A record that arrives while the writer thread writes a batch goes out right after that write, not after
// another gathering time (2 ms): a crash then loses at most the last 2 ms and one write. Each round holds
// a write until a record has arrived behind it and measures how soon after that write the next one starts.
TEST(LogThreaded, RecordArrivingDuringAWriteIsWrittenRightAfterIt) {
    TempHome home;
    held_console console;
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    watched_console = &console;
    standard_output::diverted().store([](const char* text, std::size_t size) {
        watched_console->sputn(text, static_cast<std::streamsize>(size));
    });
    struct restore {
        ~restore() {
            Logger::flush();  // nothing of ours is written to the held console after this
            standard_output::diverted().store(nullptr);
            watched_console = nullptr;
        }
    } restored;

    // Another gathering time would put at least 2 ms between the two writes in every round; without it
    // only the file write of the held batch lies between them, which a busy disk or CPU can hold up in
    // some rounds: the rounds go on until one shows no gathering time, up to a bound.
    std::vector<double> gaps_ms;
    double shortest_ms = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 50 && shortest_ms >= 2.0; ++round) {
        const std::string first = "held write " + std::to_string(round);
        const std::string behind = "arrived during it " + std::to_string(round);
        console.hold_next();
        Logger::i(first);  // wakes the idle writer thread, which writes it a moment later
        ASSERT_TRUE(console.wait_held()) << "the writer thread did not write " << first;
        Logger::i(behind);
        console.release();
        const auto held = console.wait_for(first);
        const auto next = console.wait_for(behind);
        ASSERT_TRUE(held && next) << "round " << round;
        ASSERT_GT(*next, *held) << "round " << round;
        gaps_ms.push_back(std::chrono::duration<double, std::milli>(console.at(*next).came - console.at(*held).went).count());
        shortest_ms = std::min(shortest_ms, gaps_ms.back());
    }
    EXPECT_LT(shortest_ms, 2.0) << testing::PrintToString(gaps_ms);
}
#endif

#ifndef _WIN32
namespace {

// How the host writes its own lines to standard output while the library logs.
struct HostWays {
    const char* name;
    // Every other line through printf and fflush, which hold stdout's lock while their write waits (for
    // a busy disk, say); otherwise every line straight to the descriptor, as a JVM writes, and nothing
    // but the library ever takes the lock.
    bool through_stdio;
    friend void PrintTo(const HostWays& c, std::ostream* os) { *os << c.name; }
};

class LogThreadedHostLines : public testing::TestWithParam<HostWays> {};

// Every regular file under `dir`, the rotated ones with the active one.
std::string read_files_under(const fs::path& dir) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) text += read_file(entry.path());
    return text;
}

}  // namespace

// A host writes lines of its own to standard output (a regular file here) while the library writes
// batches far larger than the C library's 4 KiB buffer: each batch leaves in one write, so a host line
// lands between records, never inside one, and every record and host line stays whole. A record is
// missing there only where the library leaves it out: once 64 KiB waited, in one piece, for a host
// thread that held stdout's lock. The log file has every record once.
TEST_P(LogThreadedHostLines, NeverLandInsideARecordOnStandardOutput) {
    TempHome home;
    const fs::path out = home.root() / "stdout.txt";
    const bool through_stdio = GetParam().through_stdio;
    const std::string filler(60, 'r');
    const auto record_text = [&filler](int burst, int n) {
        return "burst " + std::to_string(burst) + " record " + std::to_string(n) + " " + filler;
    };
    constexpr int per_burst = 120;   // about 16 KB of lines
    constexpr int most_bursts = 1200;  // about 20 MB, well inside what the rotated files keep
    std::atomic<bool> done{false};
    std::atomic<int> host_lines{0};
    int bursts = 0;
    {
        // Standard output is the file before the log is set up: the log writes only to the file it noted then.
        StdoutToFile to_file(out);
        ASSERT_TRUE(to_file.redirected());
        Logger::init_log("jni_");
        std::thread host([&done, &host_lines, through_stdio] {
            char line[64];
            for (int n = 0; !done.load(); ++n) {
                if (!through_stdio || n % 2 == 0) {
                    const int size = std::snprintf(line, sizeof line, "host write %d\n", n);
                    if (::write(1, line, static_cast<std::size_t>(size)) != size) break;
                } else {
                    std::printf("host printf %d\n", n);
                    std::fflush(stdout);
                }
                host_lines = n + 1;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        // A second and a half at least, longer while the host has written too few lines to land among
        // the batches (a busy machine slows it down), within a bound.
        const auto start = std::chrono::steady_clock::now();
        const auto long_enough = [&] {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            return elapsed >= std::chrono::seconds(20) ||
                   (elapsed >= std::chrono::milliseconds(1500) && host_lines.load() >= 100);
        };
        for (; bursts < most_bursts && !long_enough(); ++bursts) {
            for (int n = 0; n < per_burst; ++n) Logger::i(record_text(bursts, n));
            Logger::flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
        host.join();
        Logger::flush();
    }
    const int hosts = host_lines.load();
    ASSERT_GE(hosts, 100) << "the host wrote too few lines to land among the batches";
    ASSERT_GT(bursts, 10);
    const std::size_t records = static_cast<std::size_t>(bursts) * per_burst;
    // The record a log line is, if it is one of ours whole.
    const auto record_of = [&](const std::string& line) -> std::optional<std::size_t> {
        const auto parsed = parse_line(line, console_gap);
        int burst = -1, n = -1;
        if (!parsed || std::sscanf(parsed->message.c_str(), "burst %d record %d", &burst, &n) != 2 || burst < 0 ||
            burst >= bursts || n < 0 || n >= per_burst || parsed->message != record_text(burst, n))
            return std::nullopt;
        return static_cast<std::size_t>(burst) * per_burst + static_cast<std::size_t>(n);
    };

    std::vector<int> host_seen(static_cast<std::size_t>(hosts), 0);
    std::vector<int> records_seen(records, 0);
    std::vector<std::string> bad, out_of_order, unexplained_gaps;
    // The last record seen, and the records that went out with it in one piece: a run in order with no
    // other line among them.
    std::optional<std::size_t> last;
    fixture::one_piece_text run;
    const auto check_gap = [&](std::size_t next) {
        const std::size_t from = last ? *last + 1 : 0;
        if (next <= from || (through_stdio && run.may_precede_left_out_records())) return;
        unexplained_gaps.push_back("records " + std::to_string(from) + " to " + std::to_string(next - 1) +
                                   " after a run of " + std::to_string(run.bytes()) + " bytes");
    };
    for (const std::string& line : split_lines(read_file(out))) {
        int n = -1;
        char way[16] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "host %15s %d%n", way, &n, &used) == 2 && static_cast<std::size_t>(used) == line.size() &&
            n >= 0 && n < hosts && std::string(way) == (through_stdio && n % 2 == 1 ? "printf" : "write")) {
            ++host_seen[static_cast<std::size_t>(n)];
            run.broken();
            continue;
        }
        if (line.rfind("path to log file: ", 0) == 0) {  // the set-up's own line
            run.broken();
            continue;
        }
        const auto record = record_of(line);
        if (!record) {
            bad.push_back(line.substr(0, 300));
            continue;
        }
        ++records_seen[*record];
        if (last && *record <= *last) {
            out_of_order.push_back(std::to_string(*record) + " after " + std::to_string(*last));
            continue;
        }
        check_gap(*record);
        if (!last || *record != *last + 1) run.broken();
        run.line(line.size());
        last = record;
    }
    check_gap(records);

    EXPECT_TRUE(bad.empty()) << bad.size() << " lines are neither a whole record nor a whole host line, the first: "
                             << bad.front();
    EXPECT_EQ(std::count(host_seen.begin(), host_seen.end(), 1), hosts) << "host lines missing, cut or repeated";
    EXPECT_EQ(std::count_if(records_seen.begin(), records_seen.end(), [](int seen) { return seen > 1; }), 0)
        << "records repeated on standard output";
    EXPECT_TRUE(out_of_order.empty()) << out_of_order.size() << " records out of order, the first: " << out_of_order.front();
    EXPECT_TRUE(unexplained_gaps.empty()) << unexplained_gaps.size() << " gaps on standard output not past the bound "
                                          << "of a host holding the lock, the first: " << unexplained_gaps.front();
    RecordProperty("records_left_out_of_standard_output",
                   static_cast<int>(std::count(records_seen.begin(), records_seen.end(), 0)));

    std::vector<int> in_file(records, 0);
    for (const std::string& line : split_lines(read_files_under(home.log_dir())))
        if (const auto record = record_of(line)) ++in_file[*record];
    EXPECT_EQ(std::count(in_file.begin(), in_file.end(), 1), static_cast<std::ptrdiff_t>(records))
        << "records missing from the log file or there twice";
}

INSTANTIATE_TEST_SUITE_P(HostWays, LogThreadedHostLines,
                         testing::Values(HostWays{"descriptor_only", false}, HostWays{"descriptor_and_stdio", true}),
                         [](const testing::TestParamInfo<HostWays>& info) { return std::string(info.param.name); });
#endif

#ifndef _WIN32
// A thread of the host holds stdout's lock (stuck in a write to a slow reader, say): every logging call
// still returns and the records still reach the file, while their text for standard output waits. Once
// the lock goes, that text comes out whole and in order, after what the host printed while it held the lock.
TEST(LogThreaded, ConsoleTextWaitsForAHostHoldingTheStdoutLockWhileTheFileGoesOn) {
    TempHome home;
    const fs::path out = home.root() / "stdout.txt";
    constexpr int warnings = 50;
    const auto message = [](int n) { return "logged while the host holds the lock " + std::to_string(n); };
    const std::string host_text = "host text printed while holding the lock";
    std::string console_while_held, file_while_held, console;
    bool returned = false;
    {
        StdoutToFile to_file(out);
        ASSERT_TRUE(to_file.redirected());
        Logger::init_log("jni_");
        std::promise<void> holding, release;
        std::thread host([&holding, &release, &host_text] {
            ::flockfile(stdout);
            ::fputs_unlocked((host_text + "\n").c_str(), stdout);
            holding.set_value();
            release.get_future().wait();
            ::funlockfile(stdout);
        });
        holding.get_future().wait();
        // A warning is written at once, and flush() writes what waits: each would wait for the lock.
        auto logged = std::async(std::launch::async, [&message] {
            for (int n = 0; n < warnings; ++n) Logger::w(message(n));
            Logger::i("the last record, an info");
            Logger::flush();
        });
        returned = logged.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        file_while_held = read_file(home.active_file());
        console_while_held = read_file(out);
        release.set_value();
        host.join();
        logged.wait();
        // The writer thread tries the waiting text again now and then.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (read_file(out).find("the last record, an info") == std::string::npos && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        console = read_file(out);
    }
    EXPECT_TRUE(returned) << "a logging call waited for the host's lock";
    for (int n = 0; n < warnings; ++n)
        EXPECT_EQ(severities_of(file_while_held, console_gap, message(n)), std::vector<std::string>{"warning"}) << message(n);
    EXPECT_EQ(console_while_held.find("logged while the host holds the lock"), std::string::npos) << console_while_held;
    EXPECT_EQ(console_while_held.find(host_text), std::string::npos) << console_while_held;

    // Afterwards: the set-up's line, the host's line, then every record in order, each whole.
    std::vector<std::string> seen;
    for (const std::string& line : split_lines(console)) {
        if (line == host_text) {
            seen.push_back(line);
            continue;
        }
        if (line.rfind("path to log file: ", 0) == 0) {
            seen.push_back("path to log file: ");
            continue;
        }
        const auto parsed = parse_line(line, console_gap);
        ASSERT_TRUE(parsed) << "not a whole record: " << line.substr(0, 200);
        seen.push_back(parsed->message);
    }
    std::vector<std::string> expected{"path to log file: ", host_text};
    for (int n = 0; n < warnings; ++n) expected.push_back(message(n));
    expected.push_back("the last record, an info");
    EXPECT_EQ(seen, expected);
}
#endif
