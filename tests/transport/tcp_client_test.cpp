/*
 * Drives tcp_client against a fresh loopback_server per case on the fixture's io_context, running
 * each exchange to its end with run_bounded. Each test checks the reply handed to the
 * reply_catcher, the bytes the server recorded, the log lines and the time taken. The cases cover
 * normal replies of several sizes, a refused port and each way a reply can break off or carry a
 * bad length. They also cover a peer that stops reading, quiet logging, masked password bytes, two
 * clients on one context and a client destroyed before it runs. client_ keeps the client alive
 * through the run it started.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "loopback_server.h"
#include "transport/tcp_client.h"

using namespace test;

namespace {

class TcpClientThreaded : public ::testing::Test {
protected:
    void SetUp() override { start_logging(); }

    // One exchange with `server`, run to its end; returns the time it took.
    elapsed exchange(const std::string& port, const byte_buffer& message, bool verbose = true, log_mask mask = {}) {
        client_ = std::make_unique<tcp_client>(io_, "127.0.0.1", port, timeout_, message, catcher_.callback(),
                                               verbose, mask);
        return run_bounded(io_);
    }

    boost::asio::io_context io_;
    std::chrono::milliseconds timeout_ = step_timeout;
    reply_catcher catcher_;
    std::unique_ptr<tcp_client> client_;
};

// tcp_request puts the size in front, which the log shows as 03 00 00 00 before the three body
// bytes.
const byte_buffer request = tcp_request(bytes({0x02, 0x01, 0x11}));

TEST_F(TcpClientThreaded, HandsOverTheReplyWithoutItsLengthAndLogsTheExchange) {
    struct reply_case {
        byte_buffer reply;
        std::string size_line;
        std::string reply_line;
    };
    // The size line shows the decoded length of the four prefix bytes; the reply line shows the
    // body only.
    const std::vector<reply_case> cases = {
        {bytes({0x02, 0x00}), ": (4 bytes) 2", ": (2 bytes) 02 00 "},
        {{}, ": (4 bytes) 0", ": (0 bytes) "},
        {filled(65535, 0xA5), ": (4 bytes) 65535", ": (65535 bytes) A5 A5 "},
    };
    for (const auto& c : cases) {
        // The log keeps lines from earlier cases, so each case's lines are expected once, while
        // its server and recorded requests start empty.
        loopback_server server(loopback_server::kind::tcp, reaction::answer(c.reply));
        // Reset so calls and reply reflect this case only.
        catcher_ = {};
        exchange(server.port(), request);
        EXPECT_EQ(catcher_.calls, 1);
        EXPECT_EQ(catcher_.reply, c.reply);
        EXPECT_EQ(catcher_.address, "127.0.0.1");
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], request);  // sent unchanged, size prefix included
        EXPECT_EQ(log_lines("READ MESSAGE SIZE FOR FOR 127.0.0.1" + c.size_line).size(), 1u) << c.size_line;
        EXPECT_EQ(log_lines("RESPONSE FOR 127.0.0.1" + c.reply_line).size(), 1u) << c.reply_line;
    }
    // The request is the same in every case, so its line appears once per case.
    EXPECT_EQ(log_lines("REQUEST FOR 127.0.0.1: (7 bytes) 03 00 00 00 02 01 11 ").size(), cases.size());
    // A dump stops after 100 bytes.
    const auto big = log_lines("RESPONSE FOR 127.0.0.1: (65535 bytes) ");
    ASSERT_EQ(big.size(), 1u);
    // The 65535 bytes of A5 must be logged as exactly 100 "A5 " groups.
    EXPECT_EQ(big[0].substr(big[0].find("bytes) ") + 7), [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "A5 ";
        return s;
    }());
}

TEST_F(TcpClientThreaded, RefusedConnectionLogsOneErrorAndNoReply) {
    const refusing_port closed;
    const elapsed took = exchange(closed.number(), request);
    EXPECT_EQ(catcher_.calls, 0);
    const auto lines = log_lines("127.0.0.1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_error_line(lines[0]));
    EXPECT_NE(lines[0].find("REQUEST FOR 127.0.0.1: error in handle_send_to Connection refused"), std::string::npos)
        << lines[0];
    EXPECT_LT(took, step_timeout);  // refused at once, not by the time-out
}

// Every way a scale can fail to answer: no callback, the cause in the log, and never longer than the time-out.
TEST_F(TcpClientThreaded, FailedRepliesAreLoggedAndNeverHandedOver) {
    struct failure_case {
        const char* name;
        reaction scale;
        bool times_out;
        std::string line;
    };
    // times_out marks the cases where the client must wait the full step_timeout. The limit on the
    // reply size is visible here: 65535 bytes are handed over in the test above, while 65536 and
    // 70000 are rejected. The length -16 is sent as F0 FF FF FF and logged as -16.
    const std::vector<failure_case> cases = {
        {"silent", reaction::silent(), true, "READ MESSAGE SIZE FOR 127.0.0.1: error in handle_receive_from "},
        {"closes before the length", reaction::hang_up(), false,
         "READ MESSAGE SIZE FOR 127.0.0.1: error in handle_read_message_size "},
        {"closes inside the length", reaction::raw(bytes({0x02, 0x00}), true), false,
         "READ MESSAGE SIZE FOR 127.0.0.1: error in handle_read_message_size "},
        {"closes after the length", reaction::raw(le32(10), true), false,
         "RESPONSE FOR 127.0.0.1: error in handle_receive_from "},
        {"stops inside the reply", reaction::raw(concat(le32(10), bytes({0x02, 0x0A})), false), true,
         "RESPONSE FOR 127.0.0.1: error in handle_receive_from "},
        {"negative length", reaction::raw(le32(-16), false), false,
         "READ MESSAGE SIZE FOR 127.0.0.1: invalid message size -16"},
        {"length beyond the buffer", reaction::raw(concat(le32(70000), filled(70000)), false), false,
         "READ MESSAGE SIZE FOR 127.0.0.1: invalid message size 70000"},
        {"length beyond the buffer by one", reaction::raw(concat(le32(65536), filled(65536)), false), false,
         "READ MESSAGE SIZE FOR 127.0.0.1: invalid message size 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loopback_server server(loopback_server::kind::tcp, c.scale);
        catcher_ = {};
        // Counts are taken before the run because the log still holds the lines of earlier cases.
        const auto before = log_lines(c.line).size();
        const auto timeouts_before = log_lines("RESPONSE FOR 127.0.0.1: timeout is done!").size();
        const elapsed took = exchange(server.port(), request);
        EXPECT_EQ(catcher_.calls, 0);
        const auto lines = log_lines(c.line);
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_TRUE(is_error_line(lines.back()));
        EXPECT_EQ(log_lines("RESPONSE FOR 127.0.0.1: timeout is done!").size(), timeouts_before + (c.times_out ? 1 : 0));
        if (c.times_out)
            EXPECT_GE(took, step_timeout);
        else
            EXPECT_LT(took, step_timeout);
        // Every case, timed out or not, must end within step_timeout plus run_slack.
        EXPECT_LT(took, step_timeout + run_slack);
        // The client is dropped before this case's server is destroyed at the end of the
        // iteration.
        client_.reset();
    }
}

TEST_F(TcpClientThreaded, ScaleThatStopsReadingCannotHoldTheSend) {
    loopback_server server(loopback_server::kind::tcp, reaction::stop_reading());
    // The server never reads this connection, so a request of unsendable_size cannot be written in
    // full, and the send must end by the time-out with one send error.
    const elapsed took = exchange(server.port(), tcp_request(filled(unsendable_size)));
    EXPECT_EQ(catcher_.calls, 0);
    expect_one_timeout(took, "REQUEST FOR 127.0.0.1: error in handle_send_to ");
}

// With verbose false, a successful exchange must leave the memory log unchanged, while a refused
// one still logs its error.
TEST_F(TcpClientThreaded, QuietClientLogsOnlyErrors) {
    loopback_server server(loopback_server::kind::tcp, reaction::answer(bytes({0x02, 0x00})));
    const std::string before = Logger::get_memory_log_data();
    exchange(server.port(), request, false);
    EXPECT_EQ(catcher_.calls, 1);
    EXPECT_EQ(Logger::get_memory_log_data(), before);

    catcher_ = {};
    const refusing_port closed;
    exchange(closed.number(), request, false);
    EXPECT_EQ(catcher_.calls, 0);
    EXPECT_EQ(log_lines("REQUEST FOR 127.0.0.1: error in handle_send_to ").size(), 1u);
}

TEST_F(TcpClientThreaded, PasswordBytesNeverReachTheLog) {
    loopback_server server(loopback_server::kind::tcp, reaction::answer(bytes({0x02, 0x00})));
    // [size][STX LEN op][password "1234"][two data bytes]
    const byte_buffer message = tcp_request(bytes({0x02, 0x07, 0x11, 0x31, 0x32, 0x33, 0x34, 0xD1, 0xD2}));
    // Offset 7 skips the four size bytes and STX LEN op, so the mask covers exactly the four
    // password bytes 31 to 34.
    exchange(server.port(), message, true, {7, 4});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], message);  // masked in the log only
    EXPECT_EQ(log_lines("REQUEST FOR 127.0.0.1: (13 bytes) 09 00 00 00 02 07 11 ** ** ** ** D1 D2 ").size(), 1u);
    // No log line anywhere holds the password bytes in clear.
    EXPECT_TRUE(log_lines("31 32 33 34").empty());
}

TEST_F(TcpClientThreaded, ClientsSharingOneContextGetTheirOwnReplies) {
    loopback_server first(loopback_server::kind::tcp, reaction::answer(bytes({0x02, 0x01})));
    loopback_server second(loopback_server::kind::tcp, reaction::answer(bytes({0x02, 0x02, 0x03})));
    reply_catcher a, b;
    tcp_client one(io_, "127.0.0.1", first.port(), timeout_, request, a.callback(), true);
    tcp_client two(io_, "127.0.0.1", second.port(), timeout_, request, b.callback(), true);
    // A single run_bounded call serves both clients, whose exchanges interleave on the same
    // thread.
    run_bounded(io_);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.reply, bytes({0x02, 0x01}));
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.reply, bytes({0x02, 0x02, 0x03}));
}

// The client is destroyed before the context runs, so nothing it queued may reach the callback.
TEST_F(TcpClientThreaded, DestroyedClientNeverCallsBack) {
    loopback_server server(loopback_server::kind::tcp, reaction::answer(bytes({0x02, 0x00})));
    {
        tcp_client gone(io_, "127.0.0.1", server.port(), timeout_, request, catcher_.callback(), true);
    }
    run_bounded(io_);
    EXPECT_EQ(catcher_.calls, 0);
}

}  // namespace
