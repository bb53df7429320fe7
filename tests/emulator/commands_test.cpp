// Actions and identity: replies by the layout, and the state the scale keeps afterwards.
#include <gtest/gtest.h>

#include "raw_client.h"

using namespace emu_test;

namespace {

// Each test gets a fresh fixture and so a fresh emulator built from default options, so weights,
// tares and counters set in one test never carry into another.
class EmulatorCommands : public ::testing::Test {
protected:
    std::optional<bytes> ask(const bytes& rest) { return tcp_once(sc, frame(rest)); }

    emu::scale_emulator emulator{emu::options{}};
    // Declared after emulator so that at(0) runs on an emulator that is already built; swapping
    // the two members would bind the reference before its owner exists.
    emu::scale& sc = emulator.at(0);
};

TEST_F(EmulatorCommands, TareTakesTheGivenValueOrTheWeight) {
    sc.with_state([](emu::scale_state& s) {
        s.record.weight = 250;
        s.record.weight_device_mode = 0x01;
    });
    // The four bytes after the password are the tare to set; the reply is a start byte, a count of
    // the bytes that follow it, the opcode and a zero status.
    EXPECT_EQ(ask(cat({{0x31}, pw, {0xDC, 0x05, 0x00, 0x00}})), (bytes{0x02, 0x02, 0x31, 0x00}));
    auto record = ask({0x11});
    ASSERT_TRUE(record);
    // The test indexes fields past the first four reply bytes, so 4 + 41 is offset 41 of the 73
    // bytes that follow them.
    ASSERT_EQ(record->size(), 77u);
    EXPECT_EQ((*record)[4 + 41], 0xDC);
    EXPECT_EQ((*record)[4 + 42], 0x05);
    // The mode 0x01 set above combined with the tare flag 0x08 gives 0x09.
    EXPECT_EQ((*record)[4 + 38], 0x09) << "tare sign is bit 3, other bits stay";

    // With nothing after the password, the tare is taken from the current weight, 250, instead of
    // from request bytes.
    EXPECT_EQ(ask(cat({{0x31}, pw})), (bytes{0x02, 0x02, 0x31, 0x00}));
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.record.tare; }), 250);

    // Three value bytes are neither none nor four, so the request is refused with status 124, the
    // tare keeps 250 and the refusal is not added to tare_calls.
    EXPECT_EQ(ask(cat({{0x31}, pw, {0x01, 0x02, 0x03}})), (bytes{0x02, 0x02, 0x31, 124}));
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.record.tare; }), 250);
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.tare_calls; }), 2);
}

TEST_F(EmulatorCommands, ZeroBeepAndReloadAreCounted) {
    // Starting from -40, the zero command must bring the weight to exactly 0 for the check below.
    sc.with_state([](emu::scale_state& s) { s.record.weight = -40; });
    EXPECT_EQ(ask(cat({{0x30}, pw})), (bytes{0x02, 0x02, 0x30, 0x00}));
    // The beep request is the only one here sent without the password.
    EXPECT_EQ(ask({0x13}), (bytes{0x02, 0x02, 0x13, 0x00}));
    // Reload is sent twice so the count of 2 shows that every request is counted, not only the
    // first.
    EXPECT_EQ(ask(cat({{0xB8}, pw})), (bytes{0x02, 0x02, 0xB8, 0x00}));
    EXPECT_EQ(ask(cat({{0xB8}, pw})), (bytes{0x02, 0x02, 0xB8, 0x00}));
    sc.with_state([](emu::scale_state& s) {
        EXPECT_EQ(s.record.weight, 0);
        EXPECT_EQ(s.zero_calls, 1);
        EXPECT_EQ(s.beeps, 1);
        EXPECT_EQ(s.reloads, 2);
    });
}

TEST_F(EmulatorCommands, IdentityRepliesCarryTheStateValues) {
    sc.with_state([](emu::scale_state& s) {
        s.protocol_major = 1;
        s.protocol_minor = 9;
        s.front_app_version = {3, 0, 200};
        s.model_version = 0xFE;
        s.serial = std::string("A1\0" "9", 4);  // sent as stored, zero byte included
        s.scale_information = {0x7B, 0x7D};
    });
    struct row {
        bytes request;
        bytes expected;
    };
    // The second byte of each expected reply counts the bytes after it, for example 0x05 for the
    // opcode, the status and the three version bytes.
    const row rows[] = {
        {cat({{0xAB}, pw}), {0x02, 0x04, 0xAB, 0x00, 1, 9}},
        {cat({{0xAC}, pw}), {0x02, 0x05, 0xAC, 0x00, 3, 0, 200}},
        {cat({{0xAD}, pw}), {0x02, 0x03, 0xAD, 0x00, 0xFE}},
        {cat({{0xAE}, pw}), {0x02, 0x06, 0xAE, 0x00, 'A', '1', 0x00, '9'}},
        {{0xFF, 0x17}, {0x02, 0x07, 0xFF, 0x17, 0x00, 0x02, 0x00, 0x7B, 0x7D}},
    };
    // These go over UDP; the two-byte 0xFF 0x17 request needs no password and its reply puts the
    // information length, 2 with the low byte first, before the two information bytes.
    for (const row& r : rows) EXPECT_EQ(udp_raw(sc).exchange(frame(r.request)), r.expected);
}

// Plain ASCII passes through, the Cyrillic letters map to their UTF-8 forms, zero bytes are
// dropped and a byte with no mapping, such as 0x80, becomes the three-byte replacement sequence.
TEST(EmulatorText, DecodesTheWindows1251LettersItNeeds) {
    struct row {
        bytes in;
        std::string out;
    };
    const row rows[] = {
        {{'S', 'N', ' ', '7'}, "SN 7"},
        {{0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Привет
        {{0xC0, 0xDF, 0xE0, 0xFF}, "\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F"},                          // АЯая
        {{0xA8, 0xB8}, "\xD0\x81\xD1\x91"},                                                        // Ёё
        {{'a', 0x00, 'b', 0x00}, "ab"},
        {{0x80, 'x'}, "\xEF\xBF\xBD" "x"},
    };
    for (const row& r : rows) EXPECT_EQ(emu::decode_1251(r.in), r.out);
}

}  // namespace
