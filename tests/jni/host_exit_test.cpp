// A host that exits with a driver object still alive, or while another of its threads is inside a call:
// the library's clean-up at exit must neither touch freed memory nor write a broken line, and a call
// still running must find everything it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scale_emulator.h"
#include "support/child_process.h"
#include "support/one_piece_text.h"
#include "support/platform.h"

namespace {

#if !defined(_WIN32) && defined(PONDERLINK_EXITING_HOST)

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct record {
    std::string severity;
    std::string thread;
    std::string message;
};

// Every line of `text` as a record "[time][severity][thread]:  message"; a line of another shape fails the
// test, and so does a record cut short with the next one written on after it.
std::vector<record> records_of(const std::string& text, const std::string& where) {
    static const std::regex shape(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\]\[(trace|debug|info|warning|error)\]\[(0x[0-9a-f]+)\]:  (.*))");
    static const std::regex record_start(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\]\[)");
    std::vector<record> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, shape) && !std::regex_search(m[3].first, m[3].second, record_start))
            found.push_back({m[1], m[2], m[3]});
        else
            ADD_FAILURE() << where << ": not a well-formed record: " << testing::PrintToString(line);
    }
    return found;
}

// What a run of the host left: its exit status, standard error, standard output and the log file.
struct host_run {
    std::optional<int> status;
    std::string errors, console, file;
};

// A word of `mode` may start with "<home>", which stands for the run's own home folder; `look` sees that
// folder before it goes.
host_run run_host(const std::vector<std::string>& mode, const std::function<void(const fs::path&)>& look = nullptr) {
    const platform::temp_dir home("pl_exit_");
    const fs::path out = home.path() / "stdout.txt";
    const fs::path err = home.path() / "stderr.txt";
    std::vector<std::string> argv{PONDERLINK_EXITING_HOST, PONDERLINK_SHIPPED_LIBRARY};
    for (const std::string& word : mode)
        argv.push_back(word.rfind("<home>", 0) == 0 ? home.path().string() + word.substr(6) : word);
    std::vector<std::string> env{"HOME=" + home.path().string()};
    // What the library makes to last the process is not given back when the host unloads it: once the
    // library is unmapped, nothing points at that memory any more, and a leak checker would report it.
    if (!mode.empty() && mode[0] == "unload") env.push_back("ASAN_OPTIONS=detect_leaks=0");
    const pid_t pid = child_process::spawn(argv, env, out.string(), err.string());
    host_run run;
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start the host";
        return run;
    }
    run.status = child_process::wait_for(pid, std::chrono::seconds(60));
    run.errors = read_all(err);
    run.console = read_all(out);
    run.file = read_all(platform::log_dir_under(home.path()) / "jni_tovalen_driver.log");
    if (look) look(home.path());
    return run;
}

// The run ended with 0 and no sanitizer report, and both the file and standard output hold whole records only.
void expect_clean_exit(const host_run& run, std::vector<record>& in_file, std::vector<record>& on_console) {
    EXPECT_TRUE(child_process::exited_with(run.status, 0)) << child_process::describe(run.status) << "\n" << run.errors;
    EXPECT_FALSE(child_process::has_sanitizer_report(run.errors)) << run.errors;
    EXPECT_EQ(run.console.find('\0'), std::string::npos);
    EXPECT_EQ(run.file.find('\0'), std::string::npos);
    // The file holds records only; standard output also the library's own lines, which do not start with '['.
    in_file = records_of(run.file, "file");
    std::string console_records;
    std::istringstream lines(run.console);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '[') console_records += line + "\n";
    on_console = records_of(console_records, "console");
}

// Standard output has the file's records in the same order, but for runs the library left out there,
// each right after its text went out in one piece past the bound. `host_text` gives the length of the
// host's text a line starts with (the whole line's when it is the host's alone).
void expect_console_has_the_files_records(const host_run& run, const std::function<std::size_t(const std::string&)>& host_text) {
    std::vector<std::string> file_lines;
    std::istringstream file(run.file);
    for (std::string line; std::getline(file, line);) file_lines.push_back(line);
    std::size_t next = 0;  // the file's line that standard output should show next
    fixture::one_piece_text piece;
    std::vector<std::string> problems;
    const auto check_left_out = [&](std::size_t to) {
        if (to > next && !piece.may_precede_left_out_records())
            problems.push_back(std::to_string(to - next) + " records left out after " + std::to_string(piece.bytes()) +
                               " bytes in one piece, the first: " + file_lines[next]);
    };
    std::istringstream console(run.console);
    for (std::string line; std::getline(console, line);) {
        const std::size_t host = host_text(line);
        if (host > 0) piece.broken();
        if (host >= line.size()) continue;
        const std::string text = line.substr(host);
        if (text[0] == '[') {  // a record; the library's lines for standard output alone are not in the file
            const auto found = std::find(file_lines.begin() + static_cast<std::ptrdiff_t>(next), file_lines.end(), text);
            if (found == file_lines.end()) {
                problems.push_back("not in the file, or out of order: " + text);
                continue;
            }
            check_left_out(static_cast<std::size_t>(found - file_lines.begin()));
            next = static_cast<std::size_t>(found - file_lines.begin()) + 1;
        }
        piece.line(text.size());
    }
    check_left_out(file_lines.size());
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front();
}

TEST(HostProcess, ExitWithAnObjectAliveWritesWellFormedRecords) {
    const host_run run = run_host({});
    std::vector<record> in_file, on_console;
    expect_clean_exit(run, in_file, on_console);

    // The record of the clean-up at exit carries the id of the thread that created the object and exited.
    for (const auto* records : {&in_file, &on_console}) {
        std::string creator, at_exit;
        for (const record& r : *records) {
            if (r.message.rfind("Initialization of the driver kernel", 0) == 0) creator = r.thread;
            if (r.message == "~device") at_exit = r.thread;
        }
        EXPECT_FALSE(creator.empty()) << (records == &in_file ? run.file : run.console);
        EXPECT_EQ(at_exit, creator) << (records == &in_file ? run.file : run.console);
    }
}

// The exit meets another thread of the host inside a call: a command that sends nothing, an exchange
// over a kept-open connection, a create and destroy, a file fetched into a folder, or a write of the log. Each mode runs
// many times, since the exit lands somewhere else in the call each time.
class HostExitDuringWork : public ::testing::TestWithParam<const char*> {};

TEST_P(HostExitDuringWork, EndsCleanlyWithWholeRecords) {
    std::unique_ptr<emu::scale_emulator> scale;
    std::vector<std::string> mode{GetParam()};
    if (mode[0] == "kept-open" || mode[0] == "fetch") {
        emu::options o;
        o.scales = 1;
        scale = std::make_unique<emu::scale_emulator>(o);
        mode.push_back(scale->at(0).address());
        mode.push_back(std::to_string(scale->at(0).port()));
    }
    if (mode[0] == "fetch") {
        // A file of a few packs, so that the exit finds the fetch anywhere in its steps.
        scale->at(0).with_state([](emu::scale_state& s) {
            s.files.outgoing[0x1E] = emu::emu_file::of(emu::bytes(150000, 0x5A));
            return 0;
        });
        mode.push_back("<home>");
    }
    // A fetch lasts most of a second: fewer runs of it keep the test short. A write cut by the exit is
    // rare (the exit must land inside a write that crosses a page of the file): the loud mode runs often.
    const int runs = mode[0] == "fetch" ? 10 : mode[0] == "loud" ? 300 : 20;
    for (int n = 0; n < runs && !HasFailure(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        const host_run run = run_host(mode);
        std::vector<record> in_file, on_console;
        expect_clean_exit(run, in_file, on_console);
        EXPECT_FALSE(in_file.empty()) << run.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostExitDuringWork, ::testing::Values("local", "kept-open", "create", "fetch", "loud"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The host closes its standard output while another object logs a warning over and over: the next
// descriptor the library opens (a scale's connection, the fetched file's copy) takes number 1, and no log
// text may go there, nor may a write there raise SIGPIPE.
TEST(HostProcess, ClosedStandardOutputGetsNoLogTextOfTheLibrarys) {
    emu::options o;
    o.scales = 1;
    emu::scale_emulator emulator(o);
    emu::bytes content(150000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 % 251);
    emulator.at(0).with_state([&content](emu::scale_state& s) {
        s.files.outgoing[0x1E] = emu::emu_file::of(content);
        return 0;
    });
    const std::vector<std::string> mode{"closed-stdout", emulator.at(0).address(), std::to_string(emulator.at(0).port()), "<home>/files"};
    for (int n = 0; n < 10 && !HasFailure(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        std::vector<std::string> copies;  // the bytes of every file fetched
        const host_run run = run_host(mode, [&copies](const fs::path& home) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(home / "files", ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file()) copies.push_back(read_all(it->path()));
        });
        std::vector<record> in_file, on_console;
        expect_clean_exit(run, in_file, on_console);
        EXPECT_EQ(emulator.at(0).malformed(), 0);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(copies[0] == std::string(content.begin(), content.end())) << "the copy differs from the scale's file";
        // The log file still has every record: the start line of each of the 301 serial number reads.
        const auto reads = std::count_if(in_file.begin(), in_file.end(), [](const record& r) { return r.message == "'get_serial_number' start"; });
        EXPECT_EQ(reads, 301) << run.file.substr(0, 2000);
    }
}

const emu::bytes op_serial = {0xAE};

// One emulated scale that answers every serial number read `late_ms` late.
struct late_scale {
    static emu::options one() {
        emu::options o;
        o.scales = 1;
        return o;
    }
    emu::scale_emulator emulator{one()};
    emu::scale& scale = emulator.at(0);
    explicit late_scale(int late_ms) { scale.set_fault(op_serial, {emu::fault_kind::delay, late_ms, -1}); }
    std::vector<std::string> mode(const char* name) const { return {name, scale.address(), std::to_string(scale.port())}; }
};

// Whether `records` hold one whose message starts with `text`.
bool has_record(const std::vector<record>& records, const std::string& text) {
    return std::any_of(records.begin(), records.end(), [&text](const record& r) { return r.message.rfind(text, 0) == 0; });
}

// The host holds its stdio lock, with a line of its own in the buffer, while a warning of the library
// waits to be written; it closes standard output, and a serial number read takes number 1 for its
// connection before the lock goes. Neither the host's line nor the record may reach the scale.
TEST(HostProcess, HeldStdoutLockKeepsLogTextOutOfTheLibrarysConnection) {
    late_scale late(1500);
    emu::scale& scale = late.scale;
    const std::vector<std::string> mode = late.mode("stdout-lock");
    for (int n = 0; n < 10 && !HasFailure(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        scale.clear_frames();
        const int unframed = scale.unframed();
        const host_run run = run_host(mode);
        std::vector<record> in_file, on_console;
        expect_clean_exit(run, in_file, on_console);
        // The connection carried the request and nothing else (the model version read came before).
        const std::vector<emu::received_frame> frames = scale.frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].opcode, op_serial);
        EXPECT_EQ(scale.malformed(), 0);
        EXPECT_EQ(scale.unframed(), unframed) << "bytes that are no request reached the scale";
        EXPECT_EQ(run.console.find("HOST-BUFFERED-LINE"), std::string::npos) << run.console;
        // The log file holds every record, the one that waited for the lock among them.
        EXPECT_TRUE(has_record(in_file, "'change_driver_root_folder' start")) << run.file;
        EXPECT_TRUE(has_record(in_file, "Result code for command 120 : -7")) << run.file;
        EXPECT_TRUE(has_record(in_file, "'get_serial_number' start")) << run.file;
        EXPECT_TRUE(has_record(in_file, "Result code for command 47 : 0")) << run.file;
    }
}

// An exit handler of the host, registered before the library was loaded, waits for a thread inside a
// command: the records that thread logs after the library's own exit handler still reach the file.
TEST(HostProcess, RecordsOfAThreadJoinedAtExitReachTheFile) {
    const late_scale late(500);
    const std::vector<std::string> mode = late.mode("exit-join");
    for (int n = 0; n < 10 && !HasFailure(); ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        const host_run run = run_host(mode);
        std::vector<record> in_file, on_console;
        expect_clean_exit(run, in_file, on_console);
        EXPECT_TRUE(has_record(in_file, "Result code for command 47 : 0")) << run.file;
        EXPECT_TRUE(has_record(in_file, "~device")) << run.file;
    }
}

// How many of `records` start with `text`.
long count_records(const std::vector<record>& records, const std::string& text) {
    return std::count_if(records.begin(), records.end(), [&text](const record& r) { return r.message.rfind(text, 0) == 0; });
}

// A thread of the host is stuck in a large write to standard output, holding stdout's lock, after standard
// output stopped being the host's file: a pipe of its own put over it, or a socket taking its number once
// it was closed. Commands, a warning and a create on other threads answer within a second each (the host
// checks), their records reach the file, and only the host's bytes reach its pipe or socket.
TEST(HostProcess, AHostThreadStuckInAStdoutWriteHoldsNoCommandUp) {
    for (const std::string form : {"pipe", "closed"}) {
        for (int n = 0; n < 5 && !HasFailure(); ++n) {
            SCOPED_TRACE(form + ", run " + std::to_string(n));
            const host_run run = run_host({"blocked-stdout", form});
            std::vector<record> in_file, on_console;
            expect_clean_exit(run, in_file, on_console);
            EXPECT_EQ(count_records(in_file, "Result code for command 51 : 0"), 100) << run.file.substr(0, 2000);
            EXPECT_EQ(count_records(in_file, "Result code for command 120 : -7"), form == "closed" ? 2 : 1) << run.file;
            EXPECT_EQ(count_records(in_file, "Initialization of the driver kernel"), 3) << run.file;
        }
    }
}

// A thread of the host holds stdout's lock while it runs a command that logs a warning, between two halves
// of its own line, 2000 times, while another thread's records keep the log's writer busy: no round may
// deadlock (the host gives up after 40 s). With standard output as it was at set-up, each record comes out
// whole, never with a host line inside it; with a file put over standard output, that file gets the host's
// lines alone.
TEST(HostProcess, AHostThreadHoldingTheStdoutLockRunsCommandsWithoutDeadlock) {
    for (const std::string form : {"same", "moved"}) {
        SCOPED_TRACE(form);
        std::string moved;
        const host_run run = run_host({"stdout-rounds", form, "<home>/moved.txt"}, [&moved](const fs::path& home) {
            moved = read_all(home / "moved.txt");
        });
        std::vector<record> in_file, on_console;
        expect_clean_exit(run, in_file, on_console);
        EXPECT_EQ(count_records(in_file, "Result code for command 120 : -7"), 2000) << run.file.substr(0, 2000);
        std::string host_lines;
        for (int round = 0; round < 2000; ++round) host_lines += "<H" + std::to_string(round) + "|H>\n";
        if (form == "moved") {
            EXPECT_TRUE(moved == host_lines) << moved.substr(0, 2000);
            EXPECT_EQ(run.console.find("<H"), std::string::npos) << run.console.substr(0, 2000);
            continue;
        }
        // The host's first half goes out with the records its command logged, right after it.
        static const std::regex first_half(R"(<H(\d+)\|)");
        std::string records_after_halves, halves_and_ends;
        std::istringstream lines(run.console);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, first_half, std::regex_constants::match_continuous)) {
                halves_and_ends += m.str(0);
                records_after_halves += line.substr(static_cast<std::size_t>(m.length(0))) + "\n";
            } else if (line == "H>") {
                halves_and_ends += "H>\n";
            }
        }
        EXPECT_TRUE(halves_and_ends == host_lines) << halves_and_ends.substr(0, 2000);
        EXPECT_EQ(records_of(records_after_halves, "console, after a host's half line").size(), 2000u);
        // Every round's records reach standard output too, once the host lets go of the lock, unless the
        // host held it while 64 KiB waited (a busy disk can hold a round up that long).
        expect_console_has_the_files_records(run, [](const std::string& line) -> std::size_t {
            std::smatch m;
            const std::size_t half =
                std::regex_search(line, m, first_half, std::regex_constants::match_continuous) ? static_cast<std::size_t>(m.length(0)) : 0;
            return line.compare(half, std::string::npos, "H>") == 0 ? line.size() : half;
        });
    }
}

// The host unloads the library while a driver object of it is alive, as a JVM does when the loader of the
// driver's class goes; in one row the object keeps a connection to a scale open. Nothing the library did
// while it went may call into it once it is unmapped, the records it logged then reach the file, and a
// load after it works.
TEST(HostProcess, UnloadedWithAnObjectAliveTheHostExitsCleanly) {
    emu::options o;
    o.scales = 1;
    emu::scale_emulator emulator(o);
    const std::vector<std::vector<std::string>> modes{
        {"unload"}, {"unload", emulator.at(0).address(), std::to_string(emulator.at(0).port())}};
    for (const std::vector<std::string>& mode : modes) {
        const bool kept_open = mode.size() > 1;
        for (int n = 0; n < 5 && !HasFailure(); ++n) {
            SCOPED_TRACE(std::string(kept_open ? "kept-open" : "one-shot") + ", run " + std::to_string(n));
            const host_run run = run_host(mode);
            std::vector<record> in_file, on_console;
            expect_clean_exit(run, in_file, on_console);
            // The object left alive goes with the library, the one of the second load with its destroy.
            EXPECT_EQ(count_records(in_file, "~device"), 2) << run.file;
            EXPECT_EQ(count_records(in_file, "Result code for command 51 : 0"), 2) << run.file;
            EXPECT_EQ(count_records(in_file, "Result code for command 120 : -7"), 1) << run.file;
            if (kept_open) {
                EXPECT_EQ(count_records(in_file, "Result code for command 0 : 0"), 1) << run.file;
            }
        }
    }
}

#else

TEST(HostProcess, AHostThreadStuckInAStdoutWriteHoldsNoCommandUp) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, AHostThreadHoldingTheStdoutLockRunsCommandsWithoutDeadlock) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, UnloadedWithAnObjectAliveTheHostExitsCleanly) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, HeldStdoutLockKeepsLogTextOutOfTheLibrarysConnection) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, RecordsOfAThreadJoinedAtExitReachTheFile) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, ClosedStandardOutputGetsNoLogTextOfTheLibrarys) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostProcess, ExitWithAnObjectAliveWritesWellFormedRecords) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

TEST(HostExitDuringWork, EndsCleanlyWithWholeRecords) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

#endif

}  // namespace
