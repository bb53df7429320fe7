// Request frames as they arrive at a scale, the reply check, and the per-scale results and total.

#include "core/command_ids.h"
#include "support/driver_fixture.h"

#include <chrono>

using fixture::bytes_of;
using fixture::driver_test;
using fixture::transport;

namespace {
// Turns int literals into the emulator's byte type, so expected frame prefixes can be written as
// hex lists.
emu::bytes hex(std::initializer_list<int> v) { return emu::bytes(v.begin(), v.end()); }
// Data payload of n copies of one byte; only its length matters to the rows, e.g. 249 or 253 bytes
// to push the length byte to its limit.
byte_buffer filled(std::size_t n) { return byte_buffer(n, std::byte{0x5A}); }
}  // namespace

// Parameterized by transport, so each TEST_P case runs once for UDP, TCP and a kept-open TCP
// connection; the TEST_F cases ignore the parameter.
class FramingTest : public driver_test, public ::testing::WithParamInterface<transport> {};

// With no scale listed, send returns -1 and logs its own call line but never reaches the per-scale
// results, so no total line is written.
TEST_F(FramingTest, EmptyListAnswersMinus1WithOneLogLine) {
    mark_log();
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), -1);
    const std::string log = log_since_mark();
    EXPECT_NE(log.find("send_command() for AE "), std::string::npos);
    EXPECT_EQ(log.find("TOTAL RESULT"), std::string::npos);
}

// Each expected frame is STX 0x02, then a length byte counting opcode, password and data, then
// those bytes: opcode AE, password 1234 and data D1 D2 give length 1+4+2 = 7 and a 9-byte frame.
// 1+4+249 = 254 body bytes still fit as 0xFE, while 1+4+253 = 258 is sent as 0xFF with the full
// 260-byte frame.
TEST_P(FramingTest, FramesOnTheWire) {
    struct row {
        const char* name;
        std::string password;
        ::password pw;
        byte_buffer code;
        byte_buffer data;
        emu::bytes head;        // expected first bytes of the frame
        std::size_t size;       // expected frame size
    };
    // In the counted form a count byte follows the opcode, so 1B 04, then 1234, then 09 gives
    // length 7. Each password character takes one byte, so the Cyrillic row still has four
    // password bytes, and the three-character password is sent as four zero bytes.
    const row rows[] = {
        {"no password, no data", "1234", password::no, bytes_of({0x13}), {}, hex({0x02, 0x01, 0x13}), 3},
        {"password", "1234", password::yes, bytes_of({0xAE}), {}, hex({0x02, 0x05, 0xAE, 0x31, 0x32, 0x33, 0x34}), 7},
        {"password and data", "1234", password::yes, bytes_of({0xAE}), bytes_of({0xD1, 0xD2}),
         hex({0x02, 0x07, 0xAE, 0x31, 0x32, 0x33, 0x34, 0xD1, 0xD2}), 9},
        {"Cyrillic password", "АБВя", password::yes, bytes_of({0xAE}), {}, hex({0x02, 0x05, 0xAE, 0xC0, 0xC1, 0xC2, 0xFF}), 7},
        {"three-character password", "123", password::yes, bytes_of({0xAE}), {}, hex({0x02, 0x05, 0xAE, 0, 0, 0, 0}), 7},
        {"count byte form", "1234", password::counted, bytes_of({0x1B}), bytes_of({0x09}),
         hex({0x02, 0x07, 0x1B, 0x04, 0x31, 0x32, 0x33, 0x34, 0x09}), 9},
        {"count byte, five characters", "12345", password::counted, bytes_of({0x1C}), {}, hex({0x02, 0x06, 0x1C, 0x05, 0, 0, 0, 0}), 8},
        {"249 data bytes: LEN FE", "1234", password::yes, bytes_of({0xAE}), filled(249), hex({0x02, 0xFE, 0xAE}), 256},
        {"253 data bytes: LEN FF", "1234", password::yes, bytes_of({0xAE}), filled(253), hex({0x02, 0xFF, 0xAE}), 260},
        {"two-byte opcode, 300 data bytes", "1234", password::yes, bytes_of({0xFF, 0x17}), filled(300),
         hex({0x02, 0xFF, 0xFF, 0x17, 0x31, 0x32, 0x33, 0x34}), 308},
    };
    // A fresh emulator with default options replaces any the fixture made, so scale 0 starts with
    // no frames or faults.
    emu::options o;
    emulator = std::make_unique<emu::scale_emulator>(o);
    emu::scale& s = emulator->at(0);
    if (GetParam() == transport::kept_open) {
        // One connection, opened by connect, serves every row: the clients are kept by address.
        list_scale(s, GetParam());
        // The kept-open flag is set directly on the device before connect, so connect opens the
        // one connection that every row's send then reuses.
        dev_access::kept_open(*dev) = true;
        ASSERT_EQ(connect(), 0);
    }
    for (const auto& r : rows) {
        // The list is emptied and refilled each row so the entry carries this row's password, and
        // the emulator's own password is set to match it.
        dev_access::scales(*dev).clear();
        s.with_state([&](emu::scale_state& st) { st.password = r.password; });
        list_scale(s, GetParam(), r.password);
        s.clear_frames();
        // Earlier results are cleared because a scale whose last result failed gets no further
        // request, as PerScaleResultsAndTotal shows, and frames() would then be empty.
        dev_access::results(*dev).clear();
        dev_access::send(*dev, r.pw, r.code, r.data);
        const auto frames = s.frames();
        // Exactly one frame per row, so a resend or a skipped scale fails here before the byte
        // checks.
        ASSERT_EQ(frames.size(), 1u) << r.name;
        const emu::bytes& f = frames[0].frame;
        EXPECT_EQ(f.size(), r.size) << r.name;
        // Keeps the prefix slice below from reading past a frame shorter than the expected head.
        ASSERT_GE(f.size(), r.head.size()) << r.name;
        EXPECT_EQ(emu::bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(r.head.size())), r.head) << r.name;
        EXPECT_FALSE(frames[0].malformed) << r.name;
        // The kept-open parameter also runs over TCP, so only the UDP instance expects tcp to be
        // false.
        EXPECT_EQ(frames[0].tcp, GetParam() != transport::udp) << r.name;
    }
}

// transport_name turns each parameter into the suffix of the instance's test names.
INSTANTIATE_TEST_SUITE_P(Transports, FramingTest, ::testing::Values(transport::udp, transport::tcp, transport::kept_open),
                         fixture::transport_name);

// Password bytes show as ** in every hex dump, in both layouts: the count byte 04 and data byte 09
// stay readable, and the plain 31 32 33 34 never appears.
TEST_F(FramingTest, PasswordIsMaskedInEveryDump) {
    start_scales(1);
    mark_log();
    dev_access::send(*dev, true, bytes_of({0xAE}));
    dev_access::send(*dev, password::counted, {0x1B}, bytes_of({0x09}));
    const std::string log = log_since_mark();
    EXPECT_EQ(log.find("31 32 33 34"), std::string::npos);
    EXPECT_NE(log.find("AE ** ** ** **"), std::string::npos);
    EXPECT_NE(log.find("1B 04 ** ** ** ** 09"), std::string::npos);
}

// The newline has no entry in the password conversion table, so the lookup throws from map::at,
// which send turns into -1000 before anything reaches the scale.
TEST_F(FramingTest, PasswordOutsideTheCodePageEndsWithMinus1000) {
    emulator = std::make_unique<emu::scale_emulator>();
    list_scale(emulator->at(0), transport::tcp, "12\n4");
    mark_log();
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), -1000);
    EXPECT_NE(log_since_mark().find("send_command err: map::at"), std::string::npos);
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

// validate gives -1 for an empty reply, -101 for a reply too short, -102 without STX, and -103
// when the length byte or the echoed opcode disagree; otherwise it returns the status byte, so
// 0x7A gives 122 and 0xFE gives 254.
TEST_F(FramingTest, ReplyCheck) {
    struct row { byte_buffer reply; byte_buffer opcode; int code; };
    const byte_buffer op13 = bytes_of({0x13}), opff17 = bytes_of({0xFF, 0x17});
    // Length byte 0xFF followed by 255 body bytes: 255 is more than 254, so this frame is
    // accepted.
    byte_buffer long_frame = bytes_of({0x02, 0xFF, 0x13, 0x00});
    long_frame.resize(2 + 255, std::byte{0x41});
    // The body is 2 + 256 = 258 bytes, whose low 8 bits equal the length byte 2, so only a check
    // on the full length refuses it.
    byte_buffer good_then_junk = bytes_of({0x02, 0x02, 0x13, 0x00});
    good_then_junk.resize(4 + 256, std::byte{0x41});
    const row rows[] = {
        {{}, op13, -1},
        {bytes_of({0x02, 0x01, 0x13}), op13, -101},
        {bytes_of({0x01, 0x02, 0x13, 0x00}), op13, -102},
        {bytes_of({0x02, 0x05, 0x13, 0x00}), op13, -103},
        {bytes_of({0x02, 0x02, 0xFF, 0x00}), opff17, -101},
        {bytes_of({0x02, 0x02, 0x13, 0x00}), op13, 0},
        {bytes_of({0x02, 0x02, 0x13, 0x7A}), op13, 122},
        {bytes_of({0x02, 0x02, 0x13, 0xFE}), op13, 254},
        {bytes_of({0x02, 0x03, 0xFF, 0x17, 0x00}), opff17, 0},
        // 0xFF counts only a frame longer than 254 bytes.
        {long_frame, op13, 0},
        {bytes_of({0x02, 0xFF, 0x13, 0x00, 0x01}), op13, -103},
        // The true length, not its low 8 bits: a good reply with 256 junk bytes after it is refused.
        {good_then_junk, op13, -103},
        // A reply to another request.
        {bytes_of({0x02, 0x02, 0xAE, 0x00}), op13, -103},
        {bytes_of({0x02, 0x03, 0xFF, 0x18, 0x00}), opff17, -103},
        {bytes_of({0x02, 0x02, 0x13, 0x00}), opff17, -103},
    };
    // hex_dump of the reply labels whichever row fails.
    for (const auto& r : rows)
        EXPECT_EQ(dev_access::validate(*dev, r.reply, r.opcode), r.code) << device_utils::hex_dump(r.reply);
}

// With two scales, any failure makes send return -111 while each scale keeps its own code in
// command_results; scale 1 answers AE with status 0x7A, stored and logged as 122.
TEST_F(FramingTest, PerScaleResultsAndTotal) {
    start_scales(2, transport::tcp);
    emulator->at(1).set_fault({0xAE}, {emu::fault_kind::status, 0x7A, 1});
    mark_log();
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), -111);
    auto results = dev->command_results();
    EXPECT_EQ(results[emulator->at(0).address()], 0);
    EXPECT_EQ(results[emulator->at(1).address()], 122);
    const std::string log = log_since_mark();
    EXPECT_NE(log.find("RESULT FOR " + emulator->at(1).address() + ": 122"), std::string::npos);
    EXPECT_NE(log.find("TOTAL RESULT: -111"), std::string::npos);

    // Within one command a failed scale gets no further request.
    mark_log();
    // Frames are cleared so an empty list proves that scale 1 was skipped; results are not
    // cleared, so its 122 from the first send still blocks it.
    emulator->at(1).clear_frames();
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), -111);
    EXPECT_TRUE(emulator->at(1).frames().empty());
    EXPECT_NE(log_since_mark().find("REQUEST FOR " + emulator->at(1).address() +
                                    ": not send, because last request had the result = 122"),
              std::string::npos);
}

// With a single listed scale, send returns that scale's own code, 122 here, not the group total
// -111.
TEST_F(FramingTest, OneScaleReportsItsOwnCode) {
    start_scales(1, transport::udp);
    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::status, 0x7A, 1});
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), 122);
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), -1);  // skipped: the scale failed earlier
}

// Every misbehaviour of a scale ends as a clear code, and a kept-open connection recovers from it:
// the request after each fault goes through.
TEST_P(FramingTest, MalformedRepliesGiveTheirCodes) {
    // kind picks the emulator's misbehaviour, value is its argument (a short reply keeps that many
    // bytes), code is what send must return, and tcp_only marks faults that need a stream
    // connection.
    struct row { emu::fault_kind kind; int value; int code; bool tcp_only; };
    const row rows[] = {
        {emu::fault_kind::short_reply, 3, -101, false},
        {emu::fault_kind::no_stx, 0, -102, false},
        {emu::fault_kind::wrong_len, 0, -103, false},
        {emu::fault_kind::status, 0x7C, 124, false},
        {emu::fault_kind::silence, 0, -1, false},
        {emu::fault_kind::close_before_length, 0, -1, true},
        {emu::fault_kind::close_after_length, 0, -1, true},
        {emu::fault_kind::huge_length, 0, -1, true},
        {emu::fault_kind::negative_length, 0, -1, true},
        {emu::fault_kind::drop, 0, -1, true},
    };
    start_scales(1, GetParam());
    // A kept-open device must connect before sending; each row's second send then checks that this
    // same device recovers after the fault.
    if (GetParam() == transport::kept_open) {
        ASSERT_EQ(connect(), 0);
    }
    for (const auto& r : rows) {
        // Over UDP the connection faults cannot happen; the one silence row covers them.
        if (GetParam() == transport::udp && r.tcp_only) continue;
        // The second send below expects 0, so the fault set here spoils only one reply to AE.
        emulator->at(0).set_fault({0xAE}, {r.kind, r.value, 1});
        // Cleared before each send, because a scale whose last result failed would be skipped and
        // report -1 instead of the fault's own code.
        dev_access::results(*dev).clear();
        EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), r.code) << static_cast<int>(r.kind);
        dev_access::results(*dev).clear();
        EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), 0) << "after " << static_cast<int>(r.kind);
    }
}

// Under silence::busy a scale that does not answer is logged with -1 but stored as -3, and the
// command itself still returns 0.
TEST_F(FramingTest, SilentScaleDuringStatusPollIsBusyNotLost) {
    start_scales(1, transport::udp);
    emulator->at(0).set_fault({}, {emu::fault_kind::silence, 0, -1});
    mark_log();
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xA9}), bytes_of({9}), silence::busy), 0);
    EXPECT_EQ(dev->command_results()[emulator->at(0).address()], -3);
    EXPECT_NE(log_since_mark().find("BAD RESULT FOR " + emulator->at(0).address() + ": -1"), std::string::npos);
    // The next poll still reaches it.
    emulator->at(0).clear_faults();
    // Frames are cleared so a count of one proves the next poll is still sent to a scale stored
    // with -3.
    emulator->at(0).clear_frames();
    dev_access::send(*dev, true, bytes_of({0xA9}), bytes_of({9}), silence::busy);
    EXPECT_EQ(emulator->at(0).frames().size(), 1u);
}

TEST_F(FramingTest, ScaleListedByHostNameIsReportedUnderItsEntry) {
    // A minimal install may have no "localhost" in /etc/hosts: then there is no name to test with.
    if (!fixture::resolves_to("localhost", "127.0.0.1"))
        GTEST_SKIP() << "this machine does not resolve localhost to 127.0.0.1";
    emulator = std::make_unique<emu::scale_emulator>();
    // The list entry is a host name, not an address, while port and protocol come from the
    // emulator's scale 0.
    set_str(param::Ip, "localhost");
    set_str(param::Port, std::to_string(emulator->at(0).port()));
    set_str(param::AdminPassword, "1234");
    set_int(param::Protocol, 1);
    ASSERT_EQ(run(cmd::add_ip_to_list), 0);
    dev_access::timeout(*dev) = 1;
    // The reply is kept under the list entry, not under the address the resolver gave.
    EXPECT_EQ(dev_access::send(*dev, true, bytes_of({0xAE})), 0);
    EXPECT_EQ(emulator->at(0).frames().size(), 1u);
    // Results are keyed by the list entry's text, so the lookup uses localhost and not 127.0.0.1.
    EXPECT_EQ(dev->command_results()["localhost"], 0);
}

// connections() counts connections the scale accepted: two commands after connect leave it at one,
// and a fault that closes the connection adds one on the next request.
TEST_F(FramingTest, KeptOpenConnectionServesSeveralRequestsAndReopens) {
    start_scales(1, transport::kept_open);
    mark_log();
    ASSERT_EQ(run(cmd::connect), 0);
    EXPECT_EQ(run(cmd::get_serial_number), 0);
    EXPECT_EQ(run(cmd::get_front_app_version), 0);
    EXPECT_EQ(emulator->at(0).connections(), 1);

    // get_serial_number sends opcode AE, so this fault spoils its next request.
    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::drop, 0, 1});
    EXPECT_EQ(run(cmd::get_serial_number), -1);
    EXPECT_EQ(run(cmd::get_serial_number), 0);  // the next request reconnects
    EXPECT_EQ(emulator->at(0).connections(), 2);

    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::huge_length, 0, 1});
    EXPECT_EQ(run(cmd::get_serial_number), -1);
    EXPECT_EQ(run(cmd::get_serial_number), 0);  // nothing of the oversized reply is taken for this one
    // The reply after the huge-length fault carries the scale's current serial, so no leftover
    // bytes were read as it.
    EXPECT_EQ(out_str(param::SerialNumber), emulator->at(0).with_state([](emu::scale_state& s) { return s.serial; }));
}

// Every scale's request is framed before any goes out: one that cannot be framed keeps the others' back.
TEST_P(FramingTest, GroupWithAnUnframableRequestSendsNothing) {
    open_scales(1, GetParam());
    emu::options o;
    o.first_host = 2;
    emu::scale_emulator second(o);
    list_scale(second.at(0), GetParam(), "12\n4");
    // -1000 is the same framing error that a password outside the code page gives for a single
    // scale.
    EXPECT_EQ(run(cmd::get_serial_number), -1000);
    EXPECT_TRUE(emulator->at(0).frames().empty());
    EXPECT_TRUE(second.at(0).frames().empty());
}

// Kept-open scales are served side by side: four scales that each answer late cost about one delay.
TEST_F(FramingTest, KeptOpenGroupWaitsForItsScalesTogether) {
    constexpr int scales = 4;
    constexpr auto delay = std::chrono::milliseconds(400);
    open_scales(scales, transport::kept_open);
    for (std::size_t i = 0; i < scales; ++i)
        emulator->at(i).set_fault({0xAE}, {emu::fault_kind::delay, static_cast<int>(delay.count()), -1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(cmd::get_serial_number), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // A lower bound of one 400 ms delay and an upper bound of 1200 ms, while four waits one after
    // another would need 1600 ms.
    EXPECT_GE(took, delay);
    EXPECT_LT(took, 3 * delay) << "one after another would take " << scales << " delays";
    for (std::size_t i = 0; i < scales; ++i) EXPECT_EQ(emulator->at(i).frames().size(), 1u);
}

// A scale listed after connect has no kept-open connection: it gets -1, the connected scale gets
// 0, and the command returns -111.
TEST_F(FramingTest, KeptOpenScaleListedAfterConnectGetsMinus1) {
    start_scales(1, transport::kept_open);
    ASSERT_EQ(run(cmd::connect), 0);
    emu::options o;
    o.first_host = 2;
    emu::scale_emulator late(o);
    list_scale(late.at(0), transport::tcp);
    mark_log();
    EXPECT_EQ(run(cmd::get_serial_number), -111);
    EXPECT_EQ(dev->command_results()[late.at(0).address()], -1);
    EXPECT_EQ(dev->command_results()[emulator->at(0).address()], 0);
    EXPECT_NE(log_since_mark().find("REQUEST FOR " + late.at(0).address() + ": no kept-open connection"), std::string::npos);
}
