// A process killed while it logs loses only its last records: the writer thread writes what waits within
// its gathering time, so nothing old waits for a flush point or for the size bound.
#include "log/logger.h"

#include "log_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <csignal>
#include <new>
#include <set>
#include <thread>

#include "support/child_process.h"
#endif

namespace {

using namespace log_test;

#ifndef _WIN32

constexpr int most_records = 4000;

// What the child tells its parent without the log: how many records it logged and when each was logged.
struct shared_stream {
    std::atomic<int> logged;
    std::int64_t logged_at_ns[most_records];  // steady clock, which both processes share
};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void log_a_stream(shared_stream& shared) {
    {
        QuietStdout quiet;
        Logger::init_log("jni_");
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // About a thousand records a second: the 64 KiB bound alone would hold a second of them.
    for (int n = 0; n < most_records; ++n) {
        Logger::i("stream record " + std::to_string(n));
        shared.logged_at_ns[n] = now_ns();
        shared.logged.store(n + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(0);  // not killed in time: the parent fails the test
}

TEST(LogLoss, KilledProcessLosesOnlyItsLastRecords) {
    TempHome home;
    void* memory = ::mmap(nullptr, sizeof(shared_stream), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    struct unmap {
        void* at;
        ~unmap() { ::munmap(at, sizeof(shared_stream)); }
    } unmapped{memory};
    auto* shared = new (memory) shared_stream{};

    const pid_t pid = ::fork();
    if (pid == 0) log_a_stream(*shared);
    ASSERT_GT(pid, 0);
    // Killed in the middle of its stream, about 1.5 s in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shared->logged.load() < 1500 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::int64_t killed_at = now_ns();
    ::kill(pid, SIGKILL);
    const auto status = child_process::wait_for(pid, std::chrono::seconds(10));
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << child_process::describe(status);
    const int logged = shared->logged.load();
    ASSERT_GE(logged, 1500) << "the child logged too little before the time ran out";

    std::set<int> written;
    for (const std::string& line : split_lines(read_file(home.active_file()))) {
        const auto parsed = parse_line(line, console_gap);
        const std::string head = "stream record ";
        if (parsed && parsed->message.rfind(head, 0) == 0) written.insert(std::stoi(parsed->message.substr(head.size())));
    }
    // The promise is the gathering time (2 ms) and one write; a busy machine can hold the writer thread
    // back far longer, so the bound checked here is generous: it still fails a record that waits for a
    // flush point, or for the size bound, which would hold the last second of this stream.
    const std::int64_t bound_ns = 500'000'000;
    int lost_old = 0, lost_young = 0;
    for (int n = 0; n < logged; ++n) {
        if (written.count(n)) continue;
        if (killed_at - shared->logged_at_ns[n] > bound_ns) {
            ++lost_old;
            ADD_FAILURE() << "record " << n << " was logged " << (killed_at - shared->logged_at_ns[n]) / 1000000
                          << " ms before the kill and is missing";
            if (lost_old > 5) break;
        } else {
            ++lost_young;
        }
    }
    EXPECT_EQ(lost_old, 0);
    EXPECT_FALSE(written.empty());
    RecordProperty("lost_records_younger_than_the_bound", lost_young);
}

#else

TEST(LogLoss, KilledProcessLosesOnlyItsLastRecords) {
    GTEST_SKIP() << "no fork or SIGKILL on Windows";
}

#endif

}  // namespace
