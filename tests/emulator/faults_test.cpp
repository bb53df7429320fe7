// Misbehaviour on request: each fault must produce exactly the broken answer the library's
// checks are meant to catch, and nothing else.
#include <gtest/gtest.h>

#include "raw_client.h"

using namespace emu_test;

namespace {

// beep asks only for opcode 0x13 with no password part. Byte 0 is STX and LEN counts the bytes
// after it. beep_ok is the normal answer: LEN 2 covers the echoed opcode and status 0.
const bytes beep = {0x02, 0x01, 0x13};
const bytes beep_ok = {0x02, 0x02, 0x13, 0x00};
const bytes state_request = {0x02, 0x01, 0x11};

class EmulatorFaults : public ::testing::Test {
protected:
    // with_state hands the lambda the scale's live state. Reading the beep counter this way shows
    // whether a command ran even when its reply was spoiled or withheld.
    int beeps() { return sc.with_state([](emu::scale_state& s) { return s.beeps; }); }

    // emulator is declared before sc, so it is built first. sc binds to a scale inside emulator,
    // so reordering these two members would bind sc to an object not yet built.
    emu::scale_emulator emulator{emu::options{}};
    emu::scale& sc = emulator.at(0);
};

TEST_F(EmulatorFaults, StatusFaultRefusesOnlyItsOpcodeAndOnlyTheNextTimes) {
    sc.with_state([](emu::scale_state& s) { s.record.weight = 500; });
    // Only opcode 0x30 is faulted. The status in the refusal is the fault's value, 150. A count of
    // 1 lets the fault act once, after which the scale behaves normally.
    sc.set_fault({0x30}, {emu::fault_kind::status, 150, 1});
    const bytes zero = frame(cat({{0x30}, pw}));
    tcp_raw kept(sc);
    // The first beep on the same connection passes untouched, so a fault for 0x30 neither fires on
    // other opcodes nor is used up by them.
    EXPECT_EQ(kept.exchange(beep), beep_ok);
    EXPECT_EQ(kept.exchange(zero), (bytes{0x02, 0x02, 0x30, 150}));
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.record.weight; }), 500) << "a refused command is not run";
    // The single use is spent, so the same request now runs: it answers status 0, and the weight
    // of 500 drops to 0.
    EXPECT_EQ(kept.exchange(zero), (bytes{0x02, 0x02, 0x30, 0x00}));
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.record.weight; }), 0);
}

TEST_F(EmulatorFaults, FaultForAnOpcodeWinsOverOneForEveryRequest) {
    // An empty opcode matches every request. A count of -1 lets the fault act on each of the
    // several requests below until clear_faults.
    sc.set_fault({}, {emu::fault_kind::status, 122, -1});
    sc.set_fault({0x13}, {emu::fault_kind::status, 133, -1});
    // 0x13 has its own fault, so 133 is returned rather than the catch-all 122. 0x11 and the UDP
    // request fall back to 122.
    EXPECT_EQ(tcp_once(sc, beep), (bytes{0x02, 0x02, 0x13, 133}));
    EXPECT_EQ(tcp_once(sc, state_request), (bytes{0x02, 0x02, 0x11, 122}));
    // A two-byte opcode is echoed whole, so LEN is 3. The catch-all fault applies to UDP as well
    // as TCP.
    EXPECT_EQ(udp_raw(sc).exchange(frame({0xFF, 0x17})), (bytes{0x02, 0x03, 0xFF, 0x17, 122}));
    sc.clear_faults();
    EXPECT_EQ(tcp_once(sc, beep), beep_ok);
}

TEST_F(EmulatorFaults, SilenceKeepsTheConnectionAndStillRunsTheCommand) {
    sc.set_fault({0x13}, {emu::fault_kind::silence, 0, 1});
    tcp_raw kept(sc);
    kept.send_framed(beep);
    // Nothing arrives within 200 ms; the scale neither answers late nor closes.
    read_result nothing = kept.read(4, 200ms);
    EXPECT_TRUE(nothing.timed_out);
    EXPECT_TRUE(nothing.data.empty());
    // The beep counter rose although no reply was sent, so the command itself ran.
    EXPECT_EQ(beeps(), 1);
    // The next beep on the same connection gets its own normal reply. No delayed answer from the
    // silenced request is waiting ahead of it.
    EXPECT_EQ(kept.exchange(beep), beep_ok);
    // One connection served both requests, so silence did not drop it.
    EXPECT_EQ(sc.connections(), 1);

    sc.set_fault({0x13}, {emu::fault_kind::silence, 0, 1});
    udp_raw udp(sc);
    // The fault was set again, since the TCP request used its one count. Over UDP, silence means
    // exchange gives nullopt after its 200 ms limit.
    EXPECT_FALSE(udp.exchange(beep, 200ms));
    EXPECT_EQ(udp.exchange(beep), beep_ok);
}

TEST_F(EmulatorFaults, DelayHoldsTheReplyWithoutHoldingOtherScales) {
    emu::scale_emulator two{emu::options{2, 30, 0, "1234"}};
    // The value 300 is a hold of at least 300 ms, as the timing checks below show. It is set on
    // scale 0 only.
    two.at(0).set_fault({}, {emu::fault_kind::delay, 300, -1});
    tcp_raw slow(two.at(0));
    auto start = std::chrono::steady_clock::now();
    slow.send_framed(beep);
    // Scale 1 answers at once while scale 0 is holding its reply.
    EXPECT_EQ(tcp_once(two.at(1), beep), beep_ok);
    // 250 ms stays below the 300 ms hold, so a delay on scale 0 that blocked scale 1 would fail
    // this check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
    // reply waits up to wait_limit for each of its two reads, which is long enough for the 300 ms
    // hold.
    EXPECT_EQ(slow.reply(), beep_ok);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    start = std::chrono::steady_clock::now();
    // The fault has count -1, so UDP requests to scale 0 are held too.
    EXPECT_EQ(udp_raw(two.at(0)).exchange(beep), beep_ok);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(EmulatorFaults, SpoiledRepliesBreakOneRuleEach) {
    // The untouched state reply is 77 bytes: STX, LEN 75, opcode 0x11, status, then the 73-byte
    // record. Each row below is compared against it.
    const bytes full = *tcp_once(sc, state_request);
    ASSERT_EQ(full.size(), 77u);
    struct row {
        emu::fault f;
        bytes expected;
    };
    bytes no_stx = full;
    no_stx[0] = 0x01;
    // 76 is one above the true LEN of 75.
    bytes wrong_len = full;
    wrong_len[1] = 76;
    // truncate_payload with value 10 keeps 10 record bytes after the status. LEN becomes 12, the
    // opcode plus the status plus those 10 bytes.
    bytes truncated = {0x02, 12, 0x11, 0x00};
    truncated.insert(truncated.end(), full.begin() + 4, full.begin() + 14);
    const row rows[] = {
        {{emu::fault_kind::short_reply, 0, 1}, {0x02, 75, 0x11}},
        {{emu::fault_kind::short_reply, 1, 1}, {0x02}},
        {{emu::fault_kind::no_stx, 0, 1}, no_stx},
        {{emu::fault_kind::wrong_len, 0, 1}, wrong_len},
        {{emu::fault_kind::truncate_payload, 10, 1}, truncated},
        {{emu::fault_kind::truncate_payload, 0, 1}, {0x02, 0x02, 0x11, 0x00}},
    };
    for (const row& r : rows) {
        // The fault is set again before the UDP request because the TCP request used up the single
        // count.
        sc.set_fault({0x11}, r.f);
        EXPECT_EQ(tcp_once(sc, state_request), r.expected) << static_cast<int>(r.f.kind) << " " << r.f.value;
        sc.set_fault({0x11}, r.f);
        EXPECT_EQ(udp_raw(sc).exchange(state_request), r.expected) << static_cast<int>(r.f.kind) << " " << r.f.value;
    }
    // With every count spent, the full reply comes back unchanged.
    EXPECT_EQ(tcp_once(sc, state_request), full);
}

TEST_F(EmulatorFaults, WrongLenIsNeverTheLongFrameMark) {
    // 250 spaces of scale information make the 0xFF 0x17 reply long enough that its intact LEN is
    // 0xFF, the value used to mark a long frame.
    sc.with_state([](emu::scale_state& s) { s.scale_information.assign(250, 0x20); });
    sc.set_fault({0xFF, 0x17}, {emu::fault_kind::wrong_len, 0, 1});
    auto reply = tcp_once(sc, frame({0xFF, 0x17}));  // 257 bytes: LEN 0xFF when intact
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 257u);
    // A spoiled LEN of 0xFF would still read as a valid long frame. The check below also rules out
    // the true length cut down to one byte.
    EXPECT_NE((*reply)[1], 0xFF);
    EXPECT_NE((*reply)[1], static_cast<std::uint8_t>(reply->size() - 2));
}

TEST_F(EmulatorFaults, ConnectionFaultsEndTheStream) {
    struct row {
        emu::fault_kind kind;
        // The bytes are little-endian. 0xFFFFFFF0 is -16 read as a signed 32-bit value. The four
        // bytes in the close_after_length row are the size of beep_ok.
        bytes size_sent;  // what stands where the size belongs
        bool body_follows;
    };
    const row rows[] = {
        {emu::fault_kind::huge_length, {0xFF, 0xFF, 0xFF, 0x7F}, true},
        {emu::fault_kind::negative_length, {0xF0, 0xFF, 0xFF, 0xFF}, true},
        {emu::fault_kind::close_after_length, {0x04, 0x00, 0x00, 0x00}, false},
        {emu::fault_kind::close_before_length, {}, false},
        {emu::fault_kind::drop, {}, false},
    };
    for (const row& r : rows) {
        sc.set_fault({0x13}, {r.kind, 0, 1});
        tcp_raw conn(sc);
        conn.send_framed(beep);
        // Up to the first 4 bytes are read, the place where the size word of the reply stands.
        read_result head = conn.read(4);
        EXPECT_FALSE(head.timed_out) << static_cast<int>(r.kind);
        EXPECT_EQ(head.data, r.size_sent) << static_cast<int>(r.kind);
        // When nothing at all is sent, this first read must already end with an error rather than
        // time out.
        if (r.size_sent.empty()) {
            EXPECT_TRUE(head.ec) << "the connection must end " << static_cast<int>(r.kind);
            continue;  // a second read after the end would wait for nothing
        }
        // The 64 KiB read can finish only by closing or by timing out. Closing is expected,
        // carrying body bytes only for the two bogus-size rows.
        read_result rest = conn.read(1 << 16);
        EXPECT_FALSE(rest.timed_out) << static_cast<int>(r.kind);
        EXPECT_TRUE(rest.ec) << "the connection must end " << static_cast<int>(r.kind);
        EXPECT_EQ(rest.data.empty(), !r.body_follows) << static_cast<int>(r.kind);
    }
    // Each of the five faults still ran its beep command.
    EXPECT_EQ(beeps(), 5);
    EXPECT_EQ(tcp_once(sc, beep), beep_ok);
}

TEST_F(EmulatorFaults, ConnectionFaultsLeaveUdpUnanswered) {
    for (auto kind : {emu::fault_kind::huge_length, emu::fault_kind::negative_length, emu::fault_kind::close_after_length,
                      emu::fault_kind::close_before_length, emu::fault_kind::drop}) {
        // An empty opcode makes the fault apply to any request. Each kind is cleared by its single
        // use before the next is set.
        sc.set_fault({}, {kind, 0, 1});
        EXPECT_FALSE(udp_raw(sc).exchange(beep, 150ms)) << static_cast<int>(kind);
    }
    EXPECT_EQ(udp_raw(sc).exchange(beep), beep_ok);
}

// The faults that put a kept-open connection out of step: what goes on the wire, byte for byte.
TEST_F(EmulatorFaults, OutOfStepFaultsOnTheWire) {
    // The 4-byte little-endian size that comes before beep_ok on TCP.
    const bytes size_of_beep_ok = {0x04, 0x00, 0x00, 0x00};
    sc.set_fault({0x13}, {emu::fault_kind::wrong_opcode, 0, 1});
    // In both wrong_opcode rows, the last opcode byte comes back one lower: 0x13 becomes 0x12, and
    // 0xFF 0x17 becomes 0xFF 0x16.
    EXPECT_EQ(tcp_once(sc, beep), (bytes{0x02, 0x02, 0x12, 0x00}));
    sc.set_fault({0xFF, 0x17}, {emu::fault_kind::wrong_opcode, 0, 1});
    EXPECT_EQ(udp_raw(sc).exchange(frame({0xFF, 0x17})), (bytes{0x02, 0x05, 0xFF, 0x16, 0x00, 0x00, 0x00}));

    tcp_raw kept(sc);
    sc.set_fault({0x13}, {emu::fault_kind::duplicate, 0, 1});
    kept.send_framed(beep);
    // 16 bytes are two complete [size][reply] pairs, 4 + 4 bytes each.
    EXPECT_EQ(kept.read(16).data, cat({size_of_beep_ok, beep_ok, size_of_beep_ok, beep_ok}));
    sc.set_fault({0x13}, {emu::fault_kind::zero_size, 0, 1});
    kept.send_framed(beep);
    // A zero size word comes first, then the real answer: 4 + 4 + 4 = 12 bytes.
    EXPECT_EQ(kept.read(12).data, cat({{0x00, 0x00, 0x00, 0x00}, size_of_beep_ok, beep_ok}));
    EXPECT_EQ(kept.exchange(beep), beep_ok);  // both leave the scale's side in step

    sc.set_fault({0x13}, {emu::fault_kind::close_mid_reply, 0, 1});
    kept.send_framed(beep);
    // The size word arrives, then only the first two of the four reply bytes.
    EXPECT_EQ(kept.read(6).data, cat({size_of_beep_ok, {0x02, 0x02}}));
    // The following read must end with an error, not time out.
    read_result rest = kept.read(1);
    EXPECT_FALSE(rest.timed_out);
    EXPECT_TRUE(rest.ec) << "the connection must end";

    sc.set_fault({0x13}, {emu::fault_kind::duplicate, 0, 1});
    udp_raw udp(sc);
    EXPECT_EQ(udp.exchange(beep), beep_ok);
    // A connected UDP socket picks up the second copy.
    EXPECT_EQ(udp.receive(), beep_ok) << "the datagram comes twice";
    EXPECT_FALSE(udp.receive(150ms)) << "and only twice";
    EXPECT_EQ(udp.exchange(beep), beep_ok);
    sc.set_fault({0x13}, {emu::fault_kind::zero_size, 0, 1});
    // Over UDP, zero_size sends an empty datagram. exchange therefore yields empty bytes rather
    // than nullopt.
    EXPECT_EQ(udp_raw(sc).exchange(beep), bytes{});
    sc.set_fault({0x13}, {emu::fault_kind::close_mid_reply, 0, 1});
    EXPECT_FALSE(udp_raw(sc).exchange(beep, 150ms));
}

TEST_F(EmulatorFaults, OversizedIncomingLengthClosesTheConnection) {
    tcp_raw conn(sc);
    // A size of 0x7FFFFFFF with no body must make the scale close the connection instead of
    // waiting for that many bytes.
    conn.send(le32(0x7FFFFFFF));
    read_result r = conn.read(4);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.ec);
    // The scale still accepts and serves new connections afterwards.
    EXPECT_EQ(tcp_once(sc, beep), beep_ok);
}

}  // namespace
