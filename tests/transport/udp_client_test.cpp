/*
 * Drives udp_client against a UDP loopback_server. A good exchange is one datagram each way, with
 * no size prefix and no size log line. A silent peer must end in the time-out, and a port with
 * nothing bound must fail at once with connection refused. A quiet client must log nothing on
 * success.
 */
#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "client_test_support.h"
#include "loopback_server.h"
#include "transport/udp_client.h"

using namespace test;

namespace {

class UdpClientThreaded : public ::testing::Test {
protected:
    void SetUp() override { start_logging(); }

    elapsed exchange(const std::string& port, bool verbose = true) {
        client_ =
            std::make_unique<udp_client>(io_, "127.0.0.1", port, timeout_, request_, catcher_.callback(), verbose);
        return run_bounded(io_);
    }

    boost::asio::io_context io_;
    std::chrono::milliseconds timeout_ = step_timeout;
    const byte_buffer request_ = bytes({0x02, 0x01, 0x11});  // no size in front over UDP
    reply_catcher catcher_;
    std::unique_ptr<udp_client> client_;
};

TEST_F(UdpClientThreaded, OneDatagramEachWay) {
    const byte_buffer reply = bytes({0x02, 0x02, 0x11, 0x00});
    loopback_server scale(loopback_server::kind::udp, reaction::datagram(reply));
    exchange(scale.port());
    EXPECT_EQ(catcher_.calls, 1);
    EXPECT_EQ(catcher_.reply, reply);
    EXPECT_EQ(catcher_.address, "127.0.0.1");
    ASSERT_EQ(scale.requests().size(), 1u);
    EXPECT_EQ(scale.requests()[0], request_);
    EXPECT_EQ(log_lines("REQUEST FOR 127.0.0.1: (3 bytes) 02 01 11 ").size(), 1u);
    EXPECT_EQ(log_lines("RESPONSE FOR 127.0.0.1: (4 bytes) 02 02 11 00 ").size(), 1u);
    EXPECT_TRUE(log_lines("READ MESSAGE SIZE").empty());
}

TEST_F(UdpClientThreaded, SilentScaleTimesOutWithoutReply) {
    loopback_server scale(loopback_server::kind::udp, reaction::silent());
    const elapsed took = exchange(scale.port());
    EXPECT_EQ(catcher_.calls, 0);
    expect_one_timeout(took, "RESPONSE FOR 127.0.0.1: error in handle_receive_from ");
}

TEST_F(UdpClientThreaded, PortWithoutScaleFailsAtOnce) {
    std::string port;
    {
        // The probe socket is bound to a free port and then closed, leaving a port with no
        // listener. The datagram sent there is reported to the client's receive as connection
        // refused.
        boost::asio::io_context io;
        boost::asio::ip::udp::socket probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        port = std::to_string(probe.local_endpoint().port());
    }
    const elapsed took = exchange(port);
    EXPECT_EQ(catcher_.calls, 0);
    EXPECT_EQ(log_lines("RESPONSE FOR 127.0.0.1: error in handle_receive_from Connection refused").size(), 1u);
    // No time-out line: the failure arrives before the timer fires.
    EXPECT_TRUE(log_lines("timeout is done!").empty());
    EXPECT_LT(took, step_timeout);
}

TEST_F(UdpClientThreaded, QuietClientWritesNothingOnSuccess) {
    loopback_server scale(loopback_server::kind::udp, reaction::datagram(bytes({0x02, 0x02, 0x11, 0x00})));
    // A snapshot of the whole memory log; equality afterwards shows the quiet client wrote
    // nothing.
    const std::string before = Logger::get_memory_log_data();
    exchange(scale.port(), false);
    EXPECT_EQ(catcher_.calls, 1);
    EXPECT_EQ(Logger::get_memory_log_data(), before);
}

}  // namespace
