// The emulator's side of the wire, checked with raw sockets against the layout of the frames.
#include <gtest/gtest.h>

#include "raw_client.h"

using namespace emu_test;

namespace {

class EmulatorFraming : public ::testing::Test {
protected:
    emu::scale_emulator emulator{emu::options{}};
    emu::scale& sc = emulator.at(0);
};

TEST_F(EmulatorFraming, StateRecordFieldsStandAtTheirOffsets) {
    // Every field gets a distinct value, so a field written at the wrong offset or in the wrong
    // byte order stands out in the table below.
    sc.with_state([](emu::scale_state& s) {
        auto& r = s.record;
        r.version = {1, 12, 3};
        r.embodiment = 0x0102;
        r.date_lp = {0xD1, 0xD2, 0xD3};
        r.plu_count = 0x0304;
        r.messages_count = 0x0506;
        r.strings_count_in_message = 0x07;
        r.weight_limit = 0x08;
        r.discreteness = 0x09;
        r.scales_number = 0x0A;
        r.label_number = 0x0B0C;
        r.mode = 0x0D0E;
        r.advanced_mode = 0x0F;
        r.keyboard_mode = 0x10;
        r.date = {0x11, 0x12, 0x13};
        r.time = {0x14, 0x15, 0x16};
        r.date_format = 0x17;
        r.time_format = 0x18;
        r.reserved = 0x19;
        r.point_position = 0x1A;
        r.packaging_on = 0x1B;
        r.sound_on = 0x1C;
        r.print_mode = 0x1D;
        r.auto_print_weight = 0x1E1F;
        r.printer_mode = 0x20;
        r.weight_device_mode = 0x81;
        // A weight of -200 is stored as the two bytes 0x38 0xFF. The tare of 0xFF38 gives the same
        // bytes, so the signed and unsigned encodings agree.
        r.weight = -200;
        r.tare = 0xFF38;
        r.cost = 0x24232221;
        r.price = 0xFFFFFFFF;
        r.cur_plu = 0x2526;
        r.goods_type = 0x27;
        r.curr_equiv_on = 0x28;
        r.currency_course = 0x2C2B2A29;
        r.curr_equiv = 0x302F2E2D;
        r.s_sum = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
        r.ethernet_status = 0x3839;
        r.display_type = 0x3A;
    });
    auto reply = tcp_once(sc, {0x02, 0x01, 0x11});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 77u);
    // LEN 75 covers the opcode, the status and the 73 record bytes, whose last field sits at
    // offset 72.
    EXPECT_EQ(bytes(reply->begin(), reply->begin() + 4), (bytes{0x02, 75, 0x11, 0x00}));

    struct field {
        std::size_t offset;
        bytes expected;
    };
    // Offsets count from the record start, 4 bytes into the reply. Integers are little-endian, so
    // plu_count 0x0304 reads back as 0x04 0x03. Byte groups such as date and s_sum keep their
    // order.
    const field fields[] = {
        {0, {1, 12, 3}},          {3, {0x02, 0x01}},        {5, {0xD1, 0xD2, 0xD3}},  {8, {0x04, 0x03}},
        {10, {0x06, 0x05}},       {12, {0x07}},             {13, {0x08}},             {14, {0x09}},
        {15, {0x0A}},             {16, {0x0C, 0x0B}},       {18, {0x0E, 0x0D}},       {20, {0x0F}},
        {21, {0x10}},             {22, {0x11, 0x12, 0x13}}, {25, {0x14, 0x15, 0x16}}, {28, {0x17}},
        {29, {0x18}},             {30, {0x19}},             {31, {0x1A}},             {32, {0x1B}},
        {33, {0x1C}},             {34, {0x1D}},             {35, {0x1F, 0x1E}},       {37, {0x20}},
        {38, {0x81}},             {39, {0x38, 0xFF}},       {41, {0x38, 0xFF}},       {43, {0x21, 0x22, 0x23, 0x24}},
        {47, {0xFF, 0xFF, 0xFF, 0xFF}}, {51, {0x26, 0x25}}, {53, {0x27}},             {54, {0x28}},
        {55, {0x29, 0x2A, 0x2B, 0x2C}}, {59, {0x2D, 0x2E, 0x2F, 0x30}},
        {63, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}}, {70, {0x39, 0x38}}, {72, {0x3A}},
    };
    for (const field& f : fields) {
        // 4 skips STX, LEN, opcode and status to reach the record start.
        auto at = reply->begin() + 4 + static_cast<std::ptrdiff_t>(f.offset);
        EXPECT_EQ(bytes(at, at + static_cast<std::ptrdiff_t>(f.expected.size())), f.expected) << "offset " << f.offset;
    }
}

TEST_F(EmulatorFraming, StateRecordCountsFollowStoredRecordsUnlessForced) {
    sc.with_state([](emu::scale_state& s) {
        // Three stored entries cover only two PLU numbers, because number 5 is held in two forms.
        // The two lines below both belong to message 3.
        s.plus[{5, false, false}] = emu::plu_record{bytes(77, 1), false, false};
        s.plus[{5, true, true}] = emu::plu_record{bytes(20, 1), true, true};
        s.plus[{9, false, true}] = emu::plu_record{bytes(80, 1), false, true};
        s.messages[{3, 1}] = emu::message_line{bytes(50, 0x41), false};
        s.messages[{3, 2}] = emu::message_line{bytes(50, 0x42), false};
    });
    auto reply = tcp_once(sc, {0x02, 0x01, 0x11});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 77u);
    EXPECT_EQ((*reply)[4 + 8], 2);   // PLU numbers 5 and 9
    EXPECT_EQ((*reply)[4 + 10], 1);  // message 3
}

TEST_F(EmulatorFraming, PasswordIsCheckedForCommandsThatCarryIt) {
    struct row {
        const char* what;
        std::string password;
        bytes request;
        bytes expected;
    };
    // The 0xAB rows return the status the table expects: 122 for a refused password. An empty
    // stored password does not match four zero bytes. The Cyrillic rows store the password as
    // UTF-8 text while the request carries Windows-1251 bytes. A byte for a different letter case
    // is refused.
    const row rows[] = {
        {"right password", "1234", frame({0xAB, 0x31, 0x32, 0x33, 0x34}), {0x02, 0x04, 0xAB, 0x00, 0x00, 17}},
        {"wrong password", "1234", frame({0xAB, 0x31, 0x32, 0x33, 0x35}), {0x02, 0x02, 0xAB, 122}},
        {"zero bytes for a password of another length", "", frame({0xAB, 0, 0, 0, 0}), {0x02, 0x02, 0xAB, 122}},
        {"Cyrillic password in Windows-1251", "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA",  // Ёжик
         frame({0xAB, 0xA8, 0xE6, 0xE8, 0xEA}), {0x02, 0x04, 0xAB, 0x00, 0x00, 17}},
        {"lower-case ё is another letter", "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA",
         frame({0xAB, 0xB8, 0xE6, 0xE8, 0xEA}), {0x02, 0x02, 0xAB, 122}},
        {"no password part needed", "9999", {0x02, 0x01, 0x13}, {0x02, 0x02, 0x13, 0x00}},
    };
    for (const row& r : rows) {
        // The stored password is replaced before each row, so each row is checked against its own
        // password.
        sc.with_state([&](emu::scale_state& s) { s.password = r.password; });
        EXPECT_EQ(tcp_once(sc, r.request), r.expected) << r.what;
    }
    // Only the last row sends a beep, so one beep shows that the refused and the accepted password
    // requests ran no beep of their own.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.beeps; }), 1);
}

TEST_F(EmulatorFraming, UnknownOpcodesAreAnsweredWith120) {
    // Unknown opcodes get status 120 in both the one-byte form and the 0xFF two-byte form. The
    // two-byte form echoes both opcode bytes.
    EXPECT_EQ(tcp_once(sc, frame({0x7E, 0x31, 0x32, 0x33, 0x34})), (bytes{0x02, 0x02, 0x7E, 120}));
    EXPECT_EQ(tcp_once(sc, frame({0xFF, 0x99})), (bytes{0x02, 0x03, 0xFF, 0x99, 120}));
    // An unknown opcode in a well-formed frame does not count as malformed.
    EXPECT_EQ(sc.malformed(), 0);
}

TEST_F(EmulatorFraming, BadFramesAreAnswered124AndRecordedAsMalformed) {
    bytes long_data = {0x52};  // 5 message entries: 265 bytes after LEN
    for (int i = 0; i < 5; ++i) {
        bytes entry = {static_cast<std::uint8_t>(i + 1), 0x00, 0x01};
        entry.resize(53, 0x41);
        long_data = cat({long_data, i == 0 ? pw : bytes{}, entry});
    }
    struct row {
        const char* what;
        bytes request;
        bytes expected;
        bool malformed;
    };
    // Every bad frame gets status 124 and echoes the opcode byte. The "too short" row echoes 0x00
    // because no opcode byte was sent. A LEN of 0xFF is accepted only when the frame really is
    // long.
    const row rows[] = {
        {"LEN one too big", {0x02, 0x06, 0x30, 0x31, 0x32, 0x33, 0x34}, {0x02, 0x02, 0x30, 124}, true},
        {"LEN one too small", {0x02, 0x04, 0x30, 0x31, 0x32, 0x33, 0x34}, {0x02, 0x02, 0x30, 124}, true},
        {"LEN 0xFF on a short frame", {0x02, 0xFF, 0x30, 0x31, 0x32, 0x33, 0x34}, {0x02, 0x02, 0x30, 124}, true},
        {"no STX", {0x03, 0x05, 0x30, 0x31, 0x32, 0x33, 0x34}, {0x02, 0x02, 0x30, 124}, true},
        {"too short for an opcode", {0x02, 0x00}, {0x02, 0x02, 0x00, 124}, true},
        {"password part cut short", frame({0x30, 0x31, 0x32}), {0x02, 0x02, 0x30, 124}, true},
        {"LEN 0xFF on a long frame", frame(long_data), {0x02, 0x02, 0x52, 0x00}, false},
        {"LEN exact", frame(cat({{0x30}, pw})), {0x02, 0x02, 0x30, 0x00}, false},
    };
    for (const row& r : rows) {
        // The log is cleared before each row, so exactly one frame is recorded, even for malformed
        // requests.
        sc.clear_frames();
        EXPECT_EQ(tcp_once(sc, r.request), r.expected) << r.what;
        auto frames = sc.frames();
        ASSERT_EQ(frames.size(), 1u) << r.what;
        EXPECT_EQ(frames[0].malformed, r.malformed) << r.what;
        // The log keeps the request bytes exactly as sent, including the broken ones.
        EXPECT_EQ(frames[0].frame, r.request) << r.what;
    }
    // Only the long-frame row stored anything: its five messages.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.messages.size(); }), 5u);
}

TEST_F(EmulatorFraming, RecordsTheFrameSplitIntoItsParts) {
    ASSERT_TRUE(tcp_once(sc, frame({0x31, 0x31, 0x32, 0x33, 0x34, 0xDC, 0x05, 0x00, 0x00})));
    ASSERT_TRUE(udp_raw(sc).exchange(frame({0xFF, 0x17})));
    auto frames = sc.frames();
    ASSERT_EQ(frames.size(), 2u);
    // frames[0].tcp is true for the TCP request. The data part is whatever follows the opcode and
    // password bytes.
    EXPECT_TRUE(frames[0].tcp);
    EXPECT_EQ(frames[0].opcode, bytes{0x31});
    EXPECT_EQ(frames[0].password, pw);
    EXPECT_EQ(frames[0].data, (bytes{0xDC, 0x05, 0x00, 0x00}));
    EXPECT_FALSE(frames[1].tcp);
    EXPECT_EQ(frames[1].opcode, (bytes{0xFF, 0x17}));
    // The 0xFF 0x17 request has no password part, and nothing is left after its two opcode bytes.
    EXPECT_TRUE(frames[1].password.empty());
    EXPECT_TRUE(frames[1].data.empty());
    sc.clear_frames();
    EXPECT_TRUE(sc.frames().empty());
}

TEST_F(EmulatorFraming, UdpAnswersOneDatagramLikeTcp) {
    const bytes request = frame(cat({{0xAC}, pw}));
    auto over_udp = udp_raw(sc).exchange(request);
    auto over_tcp = tcp_once(sc, request);
    ASSERT_TRUE(over_udp);
    EXPECT_EQ(*over_udp, (bytes{0x02, 0x05, 0xAC, 0x00, 2, 5, 11}));
    // UDP carries the frame with no size prefix, but the reply bytes match the TCP reply exactly.
    EXPECT_EQ(over_udp, over_tcp);
}

TEST_F(EmulatorFraming, KeptOpenConnectionServesRequestsInSequence) {
    tcp_raw kept(sc);
    EXPECT_EQ(kept.exchange({0x02, 0x01, 0x13}), (bytes{0x02, 0x02, 0x13, 0x00}));
    EXPECT_EQ(kept.exchange(frame(cat({{0xAD}, pw}))), (bytes{0x02, 0x03, 0xAD, 0x00, 7}));
    // Two requests written back to back are both answered, in order.
    kept.send(cat({le32(3), {0x02, 0x01, 0x13}, le32(7), frame(cat({{0xAD}, pw}))}));
    // The replies come back in the order the requests were written.
    EXPECT_EQ(kept.reply(), (bytes{0x02, 0x02, 0x13, 0x00}));
    EXPECT_EQ(kept.reply(), (bytes{0x02, 0x03, 0xAD, 0x00, 7}));
    // Every exchange so far used one connection. tcp_once below opens a second.
    EXPECT_EQ(sc.connections(), 1);
    EXPECT_TRUE(tcp_once(sc, {0x02, 0x01, 0x13}));
    EXPECT_EQ(sc.connections(), 2);
    // Three beep requests were sent: one exchanged singly, one in the back-to-back pair, and one
    // through tcp_once.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.beeps; }), 3);
}

TEST(EmulatorScales, EachScaleHasItsOwnAddressPortAndState) {
    emu::scale_emulator emulator{emu::options{3, 1, 0, "1234"}};
    ASSERT_EQ(emulator.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        emu::scale& s = emulator.at(i);
        EXPECT_EQ(s.address(), "127.0.0." + std::to_string(i + 1));
        EXPECT_NE(s.port(), 0);
        // find returns the scale at that address, or nullptr when no scale has it, as the check
        // below shows.
        EXPECT_EQ(emulator.find(s.address()), &s);
    }
    EXPECT_EQ(emulator.find("127.0.0.9"), nullptr);
    // Only scale 1 gets a new serial. The others keep their default serial, "SN" followed by their
    // index plus one.
    emulator.at(1).with_state([](emu::scale_state& s) { s.serial = "B-777"; });
    for (std::size_t i = 0; i < 3; ++i) {
        auto reply = udp_raw(emulator.at(i)).exchange(frame(cat({{0xAE}, pw})));
        ASSERT_TRUE(reply);
        // The serial text follows the 4 header bytes.
        std::string serial(reply->begin() + 4, reply->end());
        EXPECT_EQ(serial, i == 1 ? "B-777" : "SN" + std::to_string(i + 1));
        // LEN equals the reply size minus 2 here, because these replies stay below the 0xFF
        // long-frame mark.
        EXPECT_EQ((*reply)[1], reply->size() - 2);
    }
    // Each scale keeps its own frame log, so scale 0 holds only its one UDP request.
    EXPECT_EQ(emulator.at(0).frames().size(), 1u);
}

TEST(EmulatorScales, FirstHostAndPasswordComeFromTheOptions) {
    emu::scale_emulator emulator{emu::options{2, 20, 0, "0000"}};
    EXPECT_EQ(emulator.at(0).address(), "127.0.0.20");
    EXPECT_EQ(emulator.at(1).address(), "127.0.0.21");
    // The password "0000" is the four bytes 0x30; opcode 0x30 sent with them is accepted.
    EXPECT_EQ(tcp_once(emulator.at(1), frame({0x30, 0x30, 0x30, 0x30, 0x30})), (bytes{0x02, 0x02, 0x30, 0x00}));
    // Two scales from host 254 would put the second at 127.0.0.255. Construction throws
    // invalid_argument instead.
    EXPECT_THROW(emu::scale_emulator(emu::options{2, 254, 0, "1234"}), std::invalid_argument);
}

}  // namespace
