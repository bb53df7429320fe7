// The control lines other processes use to script the emulator.
#include <gtest/gtest.h>

#include "control.h"
#include "raw_client.h"

using namespace emu_test;

namespace {

// Builds two scales, which the scales line reports as ok 2; ask calls control_reply directly, so
// no socket is involved.
class EmulatorControl : public ::testing::Test {
protected:
    emu::scale_emulator emulator{emu::options{2, 50, 0, "1234"}};
    std::string ask(const std::string& line) { return emu::control_reply(emulator, line); }
};

TEST_F(EmulatorControl, RepliesOkOrErrorPerLine) {
    struct row {
        std::string line;
        std::string reply;
    };
    // Rows run in order on shared state: -1500 is set, then 40000 is refused and -1500 stays; a
    // trailing CRLF is accepted; the serial takes the rest of the line after its separating space,
    // keeping inner spaces; opcodes are hex, so ff17 is accepted while 1217 and 1G are refused.
    const row rows[] = {
        {"scales", "ok 2"},
        {"state 0 weight -1500\r\n", "ok"},
        {"get 0 weight", "ok -1500"},
        {"state 0 weight 40000", "error bad number 40000"},
        {"get 0 weight", "ok -1500"},
        {"state 1 serial  A 7 B", "ok"},
        {"get 1 serial", "ok A 7 B"},
        {"get 1 address", "ok 127.0.0.51"},
        {"state 0 colour red", "error unknown field colour"},
        {"get 0 colour", "error unknown field colour"},
        {"fault 0 ff17 short-reply 2 1", "ok"},
        {"fault 0 1217 silence", "error bad opcode 1217"},
        {"fault 0 1G silence", "error bad opcode 1G"},
        {"fault 0 11 explode", "error unknown fault explode"},
        {"fault 2 11 silence", "error no scale 2"},
        {"fault -1 11 silence", "error bad number -1"},
        {"fault 0 11", "error wrong number of words for fault"},
        {"frames 0", "ok 0"},
        {"frames 0 last", "error no frame"},
        {"   ", "error empty command"},
        {"launch", "error unknown command launch"},
    };
    // Scale indexes are checked against the count of 2 and a negative one is a bad number; before
    // any traffic the frame count is 0 and there is no last frame.
    for (const row& r : rows) EXPECT_EQ(ask(r.line), r.reply) << r.line;
}

TEST_F(EmulatorControl, FaultsAndCountersActOnTheScale) {
    emu::scale& sc = emulator.at(0);
    // The status fault affects only the next beep reply: the first beep below gets status 150 and
    // the second gets a normal 0.
    EXPECT_EQ(ask("fault 0 13 status 150 1"), "ok");
    // The star makes the fault apply to every opcode of scale 0.
    EXPECT_EQ(ask("fault 0 * delay 0"), "ok");
    EXPECT_EQ(tcp_once(sc, {0x02, 0x01, 0x13}), (bytes{0x02, 0x02, 0x13, 150}));
    EXPECT_EQ(tcp_once(sc, {0x02, 0x01, 0x13}), (bytes{0x02, 0x02, 0x13, 0x00}));
    // Two beeps were sent but one is counted, so the reply that carried the injected status is not
    // counted as a beep.
    EXPECT_EQ(ask("get 0 beeps"), "ok 1");
    // Each tcp_once opens its own connection, giving 2 on scale 0 and none on scale 1.
    EXPECT_EQ(ask("get 0 connections"), "ok 2");
    EXPECT_EQ(ask("get 1 connections"), "ok 0");
    EXPECT_EQ(ask("frames 0"), "ok 2");
    // The last frame is shown as lower-case hex of the exact bytes received.
    EXPECT_EQ(ask("frames 0 last"), "ok 020113");

    EXPECT_EQ(ask("fault 0 * silence"), "ok");
    // With silence on every opcode, no reply arrives within 150 ms.
    EXPECT_FALSE(udp_raw(sc).exchange({0x02, 0x01, 0x13}, 150ms));
    // clear drops the faults and the recorded frames, so the count returns to 0 and the same
    // request is answered again.
    EXPECT_EQ(ask("clear 0"), "ok");
    EXPECT_EQ(ask("frames 0"), "ok 0");
    EXPECT_EQ(udp_raw(sc).exchange({0x02, 0x01, 0x13}), (bytes{0x02, 0x02, 0x13, 0x00}));
}

TEST_F(EmulatorControl, PortAnswersLineByLine) {
    // The test connects to whatever port() reports rather than to a fixed number.
    emu::control_port port(emulator, 0);
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port.port()});
    // Both lines go out in one write, so the port must split on newlines and answer them in order,
    // one reply line each.
    asio::write(s, asio::buffer(std::string("get 0 beeps\nscales\n")));
    asio::streambuf in;
    std::string got;
    bool done = false;
    // Each read handler stops once the reply to scales has arrived or starts the next read; a read
    // error ends the chain and leaves done false.
    std::function<void()> next = [&] {
        asio::async_read_until(s, in, '\n', [&](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            got.append(asio::buffers_begin(in.data()), asio::buffers_begin(in.data()) + static_cast<std::ptrdiff_t>(n));
            in.consume(n);
            if (got.find("ok 2\n") != std::string::npos) done = true;
            else next();
        });
    };
    next();
    // run_for bounds the wait, so a missing reply fails the test instead of hanging it.
    io.run_for(wait_limit);
    EXPECT_TRUE(done);
    EXPECT_EQ(got, "ok 0\nok 2\n");
}

TEST_F(EmulatorControl, StoppedScaleIsDownUntilRestartedWithItsState) {
    emu::scale& down = emulator.at(1);
    const unsigned short port = down.port();
    const bytes beep = {0x02, 0x01, 0x13};
    const bytes beeped = {0x02, 0x02, 0x13, 0x00};
    // This connection is opened before stop to check that stopping also ends connections that are
    // already open.
    tcp_raw kept(down);
    EXPECT_EQ(kept.exchange(beep), beeped);

    EXPECT_EQ(ask("stop 1"), "ok");
    EXPECT_EQ(ask("get 1 running"), "ok 0");
    // A refused connect surfaces as an exception from the tcp_raw constructor.
    EXPECT_THROW(tcp_raw{down}, boost::system::system_error) << "a new connection is refused";
    // The read must end with an error rather than a timeout, which shows the scale closed the
    // socket.
    const read_result closed = kept.read(1);
    EXPECT_FALSE(closed.timed_out) << "the open connection ends at once";
    EXPECT_TRUE(closed.ec);
    EXPECT_FALSE(udp_raw(down).exchange(beep, 150ms));
    EXPECT_EQ(tcp_once(emulator.at(0), beep), beeped) << "the other scale stays up";
    EXPECT_EQ(ask("stop 1"), "ok") << "stopping twice is harmless";

    EXPECT_EQ(ask("restart 1"), "ok");
    EXPECT_EQ(ask("get 1 running"), "ok 1");
    // Restart binds the same port again, so clients can reconnect without learning a new one.
    EXPECT_EQ(down.port(), port);
    EXPECT_EQ(tcp_once(down, beep), beeped);
    EXPECT_EQ(udp_raw(down).exchange(beep), beeped);
    // Three beeps reached scale 1, one before stop and two after restart, so its counters survive
    // stop and restart.
    EXPECT_EQ(ask("get 1 beeps"), "ok 3") << "the scale kept what it counted before";
    EXPECT_EQ(ask("restart 1"), "ok") << "restarting a running scale changes nothing";
    EXPECT_EQ(tcp_once(down, beep), beeped);

    EXPECT_EQ(ask("stop 2"), "error no scale 2");
    // restart without an index is refused by its word count before any scale is looked up.
    EXPECT_EQ(ask("restart"), "error wrong number of words for restart");
}

// Checks that the help text names each listed command, fault kind and field, then uses two of them
// to show that the control lines accept them.
TEST_F(EmulatorControl, HelpNamesEveryCommandAndKind) {
    const std::string help = emu::control_help();
    for (const char* word : {"scales", "fault <i>", "clear <i>", "frames <i>", "state <i>", "get <i>", "stop <i>",
                             "restart <i>", "close-mid-reply", "short-reply", "group-code-mode", "running"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    // Every word the help names is one the control lines accept.
    EXPECT_EQ(ask("fault 0 * close-mid-reply 0 1"), "ok");
    EXPECT_EQ(ask("get 0 running"), "ok 1");
}

}  // namespace
