#include "log/logger.h"

#include "log_support.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <atomic>
#include <future>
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

}  // namespace
