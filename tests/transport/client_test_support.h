#pragma once
// Log capture, reply capture and bounded runs for the client tests.

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "log/logger.h"
#include "loopback_server.h"
#include "support/platform.h"
#include "transport/response_callback.h"

namespace test {

// Logging set up as the driver does it, writing its files under a fresh user folder (HOME, APPDATA).
inline void start_logging() {
    platform::set_user_folder(platform::process_temp_dir("pl_transport_"));
    Logger::init_log("jni_");
}

// The records of the in-memory log that contain `text`, in order.
inline std::vector<std::string> log_lines(const std::string& text) {
    std::vector<std::string> found;
    const std::string all = Logger::get_memory_log_data();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        if (line.find(text) != std::string::npos) found.push_back(line);
        start = end + 1;
    }
    return found;
}

inline bool is_error_line(const std::string& line) { return line.find("[error]") != std::string::npos; }

// Counts the callback's calls and keeps the last reply.
struct reply_catcher {
    int calls = 0;
    byte_buffer reply;
    std::string address;
    response_callback callback() {
        return [this](const byte_buffer& r, const std::string& a) {
            ++calls;
            reply = r;
            address = a;
        };
    }
};

// The time-out of every waiting step in these tests: short, so that a silent scale costs little.
constexpr std::chrono::milliseconds step_timeout{100};
// What a run may take beyond one time-out (thread start-up, a loaded machine); a second time-out on top of
// the first is caught by the count of time-out lines, not by this.
constexpr std::chrono::milliseconds run_slack{400};

using elapsed = std::chrono::steady_clock::duration;

// Runs `io` until it has no work left, for at most `limit`; returns the time it took.
inline elapsed run_bounded(boost::asio::io_context& io,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto start = std::chrono::steady_clock::now();
    io.restart();
    io.run_for(limit);
    EXPECT_TRUE(io.stopped()) << "the client still had work after " << limit.count() << " ms";
    return std::chrono::steady_clock::now() - start;
}

// One time-out of a step: the time-out line, then `then_line` of the step that it cut off.
inline void expect_one_timeout(elapsed took, const std::string& then_line) {
    const auto timeout = log_lines("RESPONSE FOR 127.0.0.1: timeout is done!");
    const auto then = log_lines(then_line);
    ASSERT_EQ(timeout.size(), 1u);
    ASSERT_EQ(then.size(), 1u) << then_line;
    EXPECT_TRUE(is_error_line(timeout[0]));
    EXPECT_TRUE(is_error_line(then[0]));
    EXPECT_GE(took, step_timeout);
    EXPECT_LT(took, step_timeout + run_slack);
}

// A loopback port that refuses connections. The socket stays bound, never listening, while the
// test runs: a number given back at once could be taken by a listener of a test running beside it.
class refusing_port {
public:
    refusing_port() : socket_(io_) {
        socket_.open(boost::asio::ip::tcp::v4());
        socket_.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    }
    std::string number() const { return std::to_string(socket_.local_endpoint().port()); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

// A request as the driver frames it for TCP: [u32 LE size][frame].
inline byte_buffer tcp_request(const byte_buffer& frame) { return concat(le32(static_cast<std::int64_t>(frame.size())), frame); }

inline byte_buffer filled(std::size_t n, int value = 0x5A) { return byte_buffer(n, static_cast<std::byte>(value)); }

// Large enough to fill the loopback socket buffers of a peer that never reads.
constexpr std::size_t unsendable_size = 64u << 20;

}  // namespace test
