/*
 * Drives kept_open_tcp_client against a scripted loopback_server on 127.0.0.1. Each test queues
 * work on the fixture's io_context and then calls run_bounded, which runs it on the test thread
 * until no work is left. The tests cover reusing one connection, replies to queued requests,
 * refused and timed-out connections, a peer that drops the connection or stops reading, reply-size
 * limits, quiet mode, password masking and use after the context stopped. Outcomes are read from
 * the reply catchers, from the server's counts of connections and requests, and from lines in the
 * in-memory log.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "loopback_server.h"
#include "transport/kept_open_tcp_client.h"

using namespace test;

namespace {

// tcp_request adds the four-byte little-endian length, so the first request goes out as 03 00 00
// 00 02 01 11, while the replies are the bytes a callback is expected to receive.
const byte_buffer first_request = tcp_request(bytes({0x02, 0x01, 0x11}));
const byte_buffer second_request = tcp_request(bytes({0x02, 0x01, 0x12}));
const byte_buffer first_reply = bytes({0x02, 0x02, 0x11, 0x00});
const byte_buffer second_reply = bytes({0x02, 0x02, 0x12, 0x00});

class KeptOpenTcpClientThreaded : public ::testing::Test {
protected:
    void SetUp() override { start_logging(); }

    void make_client(const std::string& port, bool verbose = true) {
        // Replaces any earlier client on the same io_; every wait step has the 100 ms
        // step_timeout.
        client_ = std::make_unique<kept_open_tcp_client>(io_, "127.0.0.1", port, step_timeout, verbose);
    }
    // As the driver does it: reopen a closed connection with the request, else send over it; then run.
    elapsed request(const byte_buffer& message, reply_catcher& catcher) {
        // Only is_open decides between the two calls, so a request made after a time-out or a drop
        // opens a new connection.
        if (client_->is_open())
            client_->send_message(message, catcher.callback());
        else
            client_->open_connection_and_send_message(message, catcher.callback());
        return run_bounded(io_);
    }
    // Counts over the whole in-memory log, so it includes every connect made since logging
    // started.
    std::size_t established() { return log_lines("Connection established with 127.0.0.1").size(); }

    boost::asio::io_context io_;
    std::unique_ptr<kept_open_tcp_client> client_;
};

TEST_F(KeptOpenTcpClientThreaded, RequestsInARowShareOneConnection) {
    loopback_server scale;
    scale.script({reaction::answer(first_reply), reaction::answer(second_reply)});
    make_client(scale.port());
    EXPECT_FALSE(client_->is_open());  // constructing does not connect
    // This call does not connect by itself; the connection exists only after run_bounded has run
    // io_.
    client_->open_connection();
    run_bounded(io_);
    ASSERT_TRUE(client_->is_open());

    reply_catcher one, two;
    request(first_request, one);
    request(second_request, two);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(one.reply, first_reply);
    EXPECT_EQ(two.calls, 1);
    EXPECT_EQ(two.reply, second_reply);
    EXPECT_EQ(two.address, "127.0.0.1");
    EXPECT_TRUE(client_->is_open());
    // Two requests on one connection: the server saw one connect and the log shows one
    // "established" line.
    EXPECT_EQ(scale.connections(), 1);
    EXPECT_EQ(established(), 1u);
    EXPECT_EQ(scale.requests(), (std::vector<byte_buffer>{first_request, second_request}));
}

TEST_F(KeptOpenTcpClientThreaded, RequestsQueuedTogetherGetTheirOwnReplies) {
    loopback_server scale;
    scale.script({reaction::answer(first_reply), reaction::answer(second_reply)});
    make_client(scale.port());
    reply_catcher one, two;
    client_->open_connection_and_send_message(first_request, one.callback());
    client_->send_message(second_request, two.callback());  // waits for the connect and the first reply
    // A single run carries out the connect, both sends and both replies, and each reply reaches
    // its own callback.
    run_bounded(io_);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(one.reply, first_reply);
    EXPECT_EQ(two.calls, 1);
    EXPECT_EQ(two.reply, second_reply);
}

TEST_F(KeptOpenTcpClientThreaded, RefusedConnectionLeavesItClosed) {
    const refusing_port closed;
    make_client(closed.number());
    client_->open_connection();
    run_bounded(io_);
    EXPECT_FALSE(client_->is_open());
    const auto lines = log_lines("Connection with 127.0.0.1 not established: Connection refused");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_error_line(lines[0]));

    reply_catcher catcher;
    // This is not run on io_: the client is closed, so the callback is never called and the error
    // is logged.
    client_->send_message(first_request, catcher.callback());
    run_bounded(io_);
    EXPECT_EQ(catcher.calls, 0);
    EXPECT_EQ(log_lines("Attempt to send message on closed socket.").size(), 1u);
}

TEST_F(KeptOpenTcpClientThreaded, SilentScaleTimesOutAndTheNextRequestReconnects) {
    loopback_server scale;
    scale.script({reaction::silent(), reaction::answer(second_reply)});
    make_client(scale.port());
    reply_catcher lost, answered;
    // The time taken covers one 100 ms time-out plus start-up; expect_one_timeout requires it to
    // be under 500 ms.
    const elapsed took = request(first_request, lost);
    EXPECT_EQ(lost.calls, 0);
    EXPECT_FALSE(client_->is_open());
    // The time-out cuts off the read of the reply's size prefix, which is logged as a second error
    // line.
    expect_one_timeout(took, "READ MESSAGE SIZE FOR 127.0.0.1: error in handle_receive_from ");

    request(second_request, answered);
    EXPECT_EQ(answered.calls, 1);
    EXPECT_EQ(answered.reply, second_reply);
    EXPECT_EQ(lost.calls, 0);
    EXPECT_EQ(scale.connections(), 2);
    EXPECT_EQ(established(), 2u);
    // The request that timed out was not sent again on the new connection.
    EXPECT_EQ(scale.requests(), (std::vector<byte_buffer>{first_request, second_request}));
}

TEST_F(KeptOpenTcpClientThreaded, ScaleThatClosedTheConnectionIsReconnectedByTheRequestAfter) {
    loopback_server scale(loopback_server::kind::tcp, reaction::answer(first_reply));
    make_client(scale.port());
    reply_catcher before, failed, after;
    request(first_request, before);
    ASSERT_EQ(before.calls, 1);
    // The server closes its side while the client still thinks the connection is open, so the next
    // request fails.
    scale.drop_connections();

    request(second_request, failed);
    EXPECT_EQ(failed.calls, 0);
    EXPECT_FALSE(client_->is_open());
    const auto send_failed = log_lines("REQUEST FOR 127.0.0.1: error in handle_send_to ").size();
    const auto read_failed = log_lines("READ MESSAGE SIZE FOR 127.0.0.1: error in handle_read_message_size ").size();
    // The drop shows up either in the send or in the read of the size, depending on timing, so
    // exactly one of the two lines is required.
    EXPECT_EQ(send_failed + read_failed, 1u);

    // The server's single reaction answers every request with first_reply, so the request that
    // reconnects gets it again.
    request(first_request, after);
    EXPECT_EQ(after.calls, 1);
    EXPECT_EQ(after.reply, first_reply);
    EXPECT_EQ(scale.connections(), 2);
}

TEST_F(KeptOpenTcpClientThreaded, ClosingDropsRequestsThatWereNotSent) {
    loopback_server scale(loopback_server::kind::tcp, reaction::answer(second_reply));
    make_client(scale.port());
    reply_catcher dropped, sent;
    client_->open_connection();
    client_->send_message(first_request, dropped.callback());  // waits for the connect
    client_->close_connection();
    client_->open_connection_and_send_message(second_request, sent.callback());
    run_bounded(io_);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(sent.calls, 1);
    EXPECT_EQ(sent.reply, second_reply);
    // Waits until the server has recorded a request before reading its list, so the dropped first
    // request can be shown never to have been sent.
    ASSERT_TRUE(scale.wait_for_requests(1));
    EXPECT_EQ(scale.requests(), std::vector<byte_buffer>{second_request});
}

// A reply that cannot be read whole closes the connection: its unread rest must not become the next length.
TEST_F(KeptOpenTcpClientThreaded, RepliesBeyondTheBufferCloseTheConnection) {
    struct size_case {
        std::int64_t announced;
        std::size_t sent;
        bool delivered;
    };
    // 65536 bytes is the largest reply delivered; -1 (FF FF FF FF) and 0x7FFFFFFF, which announces
    // far more than the 100 bytes sent, are both rejected on the size alone.
    const std::vector<size_case> cases = {
        {65536, 65536, true},
        {65537, 65537, false},
        {-1, 0, false},
        {0x7FFFFFFF, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        loopback_server scale;
        scale.script({reaction::raw(concat(le32(c.announced), filled(c.sent)), false)});
        make_client(scale.port());
        reply_catcher catcher;
        request(first_request, catcher);
        EXPECT_EQ(catcher.calls, c.delivered ? 1 : 0);
        EXPECT_EQ(catcher.reply.size(), c.delivered ? c.sent : 0u);
        EXPECT_EQ(client_->is_open(), c.delivered);
        // The announced size is cast to int32 to match the logged text, so -1 appears as "-1".
        // Each case has its own size, so the accumulated log counts only that case's line.
        const auto invalid = log_lines("READ MESSAGE SIZE FOR 127.0.0.1: invalid message size " + std::to_string(
                                                                                                      static_cast<std::int32_t>(c.announced)));
        EXPECT_EQ(invalid.size(), c.delivered ? 0u : 1u);
        // Ends the client while its scale still lives; the scale is destroyed at the end of the
        // iteration.
        client_.reset();
    }
}

TEST_F(KeptOpenTcpClientThreaded, ScaleThatStopsReadingCannotHoldTheSend) {
    loopback_server scale(loopback_server::kind::tcp, reaction::stop_reading());
    make_client(scale.port());
    reply_catcher catcher;
    // 64 MiB can never drain to a peer that stops reading, so the send itself waits until the step
    // time-out closes the connection.
    const elapsed took = request(tcp_request(filled(unsendable_size)), catcher);
    EXPECT_EQ(catcher.calls, 0);
    EXPECT_FALSE(client_->is_open());
    expect_one_timeout(took, "REQUEST FOR 127.0.0.1: error in handle_send_to ");
}

TEST_F(KeptOpenTcpClientThreaded, QuietClientWritesNeitherInfoNorConnectErrors) {
    loopback_server scale(loopback_server::kind::tcp, reaction::answer(first_reply));
    // Snapshot of the whole log: neither the good exchange nor the refused connect may add
    // anything to it.
    const std::string before = Logger::get_memory_log_data();
    make_client(scale.port(), false);
    reply_catcher catcher;
    request(first_request, catcher);
    EXPECT_EQ(catcher.calls, 1);
    const refusing_port closed;
    make_client(closed.number(), false);
    client_->open_connection();
    run_bounded(io_);
    EXPECT_EQ(Logger::get_memory_log_data(), before);

    client_->send_message(first_request, catcher.callback());  // this error is written in any case
    EXPECT_EQ(log_lines("Attempt to send message on closed socket.").size(), 1u);
}

TEST_F(KeptOpenTcpClientThreaded, PasswordBytesNeverReachTheLog) {
    loopback_server scale(loopback_server::kind::tcp, reaction::answer(first_reply));
    make_client(scale.port());
    const byte_buffer message = tcp_request(bytes({0x02, 0x07, 0x11, 0x31, 0x32, 0x33, 0x34, 0xD1, 0xD2}));
    reply_catcher catcher;
    client_->open_connection_and_send_message(message, catcher.callback(), {7, 4});
    run_bounded(io_);
    EXPECT_EQ(catcher.calls, 1);
    // The framed message is 13 bytes: 09 00 00 00 then nine bytes. Mask {7, 4} covers indexes 7 to
    // 10, which are 31 32 33 34, so each of those bytes is logged as **.
    EXPECT_EQ(log_lines("REQUEST FOR 127.0.0.1: (13 bytes) 09 00 00 00 02 07 11 ** ** ** ** D1 D2 ").size(), 1u);
    EXPECT_TRUE(log_lines("31 32 33 34").empty());
}

TEST_F(KeptOpenTcpClientThreaded, UseAfterTheContextStoppedAndClosingTwiceAreHarmless) {
    loopback_server scale(loopback_server::kind::tcp, reaction::answer(first_reply));
    make_client(scale.port());
    client_->open_connection();
    run_bounded(io_);
    ASSERT_TRUE(client_->is_open());

    // Stopping io_ makes the send below sit queued; the two closes drop it, so the later run never
    // calls stale's callback.
    io_.stop();
    reply_catcher stale, fresh;
    client_->send_message(first_request, stale.callback());
    client_->close_connection();
    client_->close_connection();
    EXPECT_FALSE(client_->is_open());
    // run_bounded restarts the stopped context before running it.
    run_bounded(io_);
    EXPECT_EQ(stale.calls, 0);

    // The client works again after the stop and the double close; the server answers first_reply
    // to every request.
    request(second_request, fresh);
    EXPECT_EQ(fresh.calls, 1);
    EXPECT_EQ(fresh.reply, first_reply);

    // Destroyed with work still queued on a stopped context, which runs later.
    client_->send_message(first_request, stale.callback());
    io_.stop();
    // The client is destroyed while its send is still queued; running io_ afterwards must not call
    // the callback, and stale.calls stays 0.
    client_.reset();
    run_bounded(io_);
    EXPECT_EQ(stale.calls, 0);
}

}  // namespace
