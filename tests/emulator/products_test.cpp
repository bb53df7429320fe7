// PLU records and message lines: stored as received, read back byte for byte, refused whole
// when any part of a block is wrong.
#include <gtest/gtest.h>

#include "raw_client.h"

using namespace emu_test;

namespace {

// u16 is little-endian, low byte first: 300 becomes 0x2C 0x01.
bytes u16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// counted gives a 2-byte little-endian length followed by the raw bytes. A length above 65535
// would wrap in the cast.
bytes counted(const std::string& s) { return cat({u16(static_cast<std::uint16_t>(s.size())), bytes(s.begin(), s.end())}); }

bytes pattern(std::size_t n, std::uint8_t seed) {
    bytes b(n);
    // Each byte is seed plus its index, wrapping past 0xFF. Neighbouring bytes always differ, so a
    // shift or cut in a record shows up.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i);
    return b;
}

bytes utf8_basic(const std::string& name) {
    // The name's length word comes right after the leading 4 bytes, at offset 4.
    // BadPluRequestsAreRefusedAndStoreNothing overwrites it there.
    return cat({le32(1234567), counted(name), counted(""), le32(9999999), u16(30), u16(15000), u16(65535), u16(7),
                {0x00}, counted("RT01")});
}

bytes utf8_extended(const std::string& name, const std::string& rostest) {
    return cat({le32(42), counted(name), counted("\xD0\xB2\xD0\xB5\xD1\x81"), {0x7F, 0x96, 0x98}, {0x21}, u16(10),
                u16(0), u16(12), u16(3), {0x80}, counted(rostest), {0x01, 0x02, 0x18}});
}

class EmulatorProducts : public ::testing::Test {
protected:
    std::uint8_t status(const bytes& rest) {
        auto r = tcp_once(sc, frame(rest));
        if (!r || r->size() < 4) return 0xEE;
        // No reply, or one under 4 bytes, gives 0xEE. Otherwise the status is at index 3, or at
        // index 4 when the opcode begins with 0xFF.
        return (*r)[r->size() > 3 && (*r)[2] == 0xFF ? 4 : 3];
    }
    bytes payload(const bytes& rest) {
        auto r = tcp_once(sc, frame(rest));
        if (!r) return {0xEE};
        // The payload starts after the status: at index 4, or index 5 for 0xFF opcodes. A missing
        // reply gives {0xEE}.
        std::size_t at = (*r)[2] == 0xFF ? 5 : 4;
        return r->size() >= at ? bytes(r->begin() + static_cast<std::ptrdiff_t>(at), r->end()) : bytes{0xEE};
    }
    // stored counts every PLU entry in every form, not distinct numbers.
    std::size_t stored() { return sc.with_state([](emu::scale_state& s) { return s.plus.size(); }); }

    emu::scale_emulator emulator{emu::options{}};
    emu::scale& sc = emulator.at(0);
};

TEST_F(EmulatorProducts, BasicRecordsComeBackInTheFormTheyWereWritten) {
    const bytes cp1251 = pattern(77, 0x40);
    const bytes utf8 = utf8_basic("\xD0\xA1\xD1\x8B\xD1\x80");  // Сыр
    // 0x50 takes a 77-byte Windows-1251 record. 0xFF 0x50 takes the UTF-8 form, whose size depends
    // on its text fields.
    EXPECT_EQ(status(cat({{0x50}, pw, u16(300), cp1251})), 0);
    EXPECT_EQ(status(cat({{0xFF, 0x50}, pw, u16(301), utf8})), 0);

    EXPECT_EQ(payload(cat({{0x51}, pw, u16(300)})), cp1251);
    EXPECT_EQ(payload(cat({{0xFF, 0x51}, pw, u16(301)})), utf8);
    // Status 140 is what a read of a form never written returns, even when the number exists in
    // another form.
    EXPECT_EQ(status(cat({{0xFF, 0x51}, pw, u16(300)})), 140) << "written in Windows-1251 only";
    EXPECT_EQ(status(cat({{0x51}, pw, u16(301)})), 140) << "written in UTF-8 only";
    EXPECT_EQ(status(cat({{0x58}, pw, u16(300)})), 140) << "no extended record";

    sc.with_state([&](emu::scale_state& s) {
        // Record 301 is stored flagged as UTF-8 and not extended, holding exactly the bytes sent.
        ASSERT_NE(s.find_plu(301, true, false), nullptr);
        EXPECT_EQ(s.find_plu(301, true, false)->bytes, utf8);
        EXPECT_TRUE(s.find_plu(301, true, false)->utf8);
        EXPECT_FALSE(s.find_plu(301, true, false)->extended);
    });
    // 0xD0 answers with a 2-byte count of distinct PLU numbers: 300 and 301.
    EXPECT_EQ(payload(cat({{0xD0}, pw})), u16(2));
}

TEST_F(EmulatorProducts, BadPluRequestsAreRefusedAndStoreNothing) {
    bytes overrun = utf8_basic("abc");
    // Offset 4 is the low byte of the name's length word. 0x40 claims 64 bytes where only 3
    // follow.
    overrun[4] = 0x40;  // the first name claims 64 bytes
    bytes cut = cat({{0xFF, 0x57}, pw, u16(5), utf8_extended("a", "b"), u16(6), utf8_extended("a", "b")});
    // Two extended UTF-8 records, numbers 5 and 6, are cut; pop_back removes only the final byte
    // of the second.
    cut.pop_back();  // the second record loses the last byte of its shelf-life date
    struct row {
        const char* what;
        bytes request;
        std::uint8_t expected;
    };
    const row rows[] = {
        {"PLU number 0", cat({{0x50}, pw, u16(0), pattern(77, 1)}), 128},
        {"record one byte short", cat({{0x50}, pw, u16(5), pattern(76, 1)}), 124},
        {"record one byte long", cat({{0x50}, pw, u16(5), pattern(78, 1)}), 124},
        {"no PLU number", cat({{0x50}, pw, {0x05}}), 124},
        {"UTF-8 text length runs past the end", cat({{0xFF, 0x50}, pw, u16(5), overrun}), 124},
        {"UTF-8 record with a byte left over", cat({{0xFF, 0x50}, pw, u16(5), utf8_basic("a"), {0x00}}), 124},
        {"UTF-8 PLU number 0", cat({{0xFF, 0x50}, pw, u16(0), utf8_basic("a")}), 128},
        {"read PLU 0", cat({{0x51}, pw, u16(0)}), 128},
        {"read with a third byte", cat({{0x51}, pw, u16(5), {0x00}}), 124},
        {"read an empty PLU", cat({{0x51}, pw, u16(5)}), 140},
        {"extended block not a whole record", cat({{0x57}, pw, u16(5), pattern(81, 1)}), 124},
        {"extended block with PLU 0 second", cat({{0x57}, pw, u16(5), pattern(80, 1), u16(0), pattern(80, 1)}), 128},
        {"empty extended block", cat({{0x57}, pw}), 124},
        {"counted block announcing 3 of 2", cat({{0x55}, pw, {3}, u16(5), pattern(80, 1), u16(6), pattern(80, 1)}), 124},
        {"counted block announcing 0", cat({{0x55}, pw, {0}}), 124},
        {"UTF-8 extended block cut inside the second record", cut, 124},
    };
    // The rows show 128 for PLU number 0, 124 for sizes or counts that do not fit, and 140 for
    // reading a PLU that was never written.
    for (const row& r : rows) EXPECT_EQ(status(r.request), r.expected) << r.what;
    // Nothing is stored, not even the valid first records in the multi-record rows, so a block is
    // accepted or refused whole.
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(payload(cat({{0xD0}, pw})), u16(0));
}

TEST_F(EmulatorProducts, ExtendedBlocksAreSplitIntoRecords) {
    const bytes a = pattern(80, 0x10), b = pattern(80, 0x90), c = pattern(80, 0x30);
    // 0x57 takes pairs of a 2-byte number and an 80-byte record. 0x55 first takes a count byte,
    // which must match the number of pairs.
    EXPECT_EQ(status(cat({{0x57}, pw, u16(1), a, u16(2), b})), 0);
    EXPECT_EQ(status(cat({{0x55}, pw, {2}, u16(2), c, u16(65535), a})), 0);
    EXPECT_EQ(payload(cat({{0x58}, pw, u16(1)})), a);
    EXPECT_EQ(payload(cat({{0x58}, pw, u16(2)})), c) << "a later write replaces the record";
    EXPECT_EQ(payload(cat({{0x58}, pw, u16(65535)})), a);

    const bytes x = utf8_extended("\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE", "ABCD");  // Молоко
    const bytes y = utf8_extended("", "");
    EXPECT_EQ(status(cat({{0xFF, 0x57}, pw, u16(7), x, u16(8), y})), 0);
    EXPECT_EQ(payload(cat({{0xFF, 0x58}, pw, u16(7)})), x);
    EXPECT_EQ(payload(cat({{0xFF, 0x58}, pw, u16(8)})), y);
    EXPECT_EQ(status(cat({{0x58}, pw, u16(7)})), 140);
    // Five distinct numbers: 1, 2, 65535, 7 and 8.
    EXPECT_EQ(payload(cat({{0xD0}, pw})), u16(5));
}

TEST_F(EmulatorProducts, GroupCodeModeIsZeroOrOne) {
    // The mode reads 0 before anything is written.
    EXPECT_EQ(payload(cat({{0x8C}, pw})), bytes{0});
    EXPECT_EQ(status(cat({{0x8D}, pw, {1}})), 0);
    // Only 0 or 1, in exactly one byte, is accepted. Other values and other lengths get 124.
    EXPECT_EQ(status(cat({{0x8D}, pw, {2}})), 124);
    EXPECT_EQ(status(cat({{0x8D}, pw})), 124);
    EXPECT_EQ(status(cat({{0x8D}, pw, {0, 0}})), 124);
    // The refused writes left the earlier 1 in place.
    EXPECT_EQ(payload(cat({{0x8C}, pw})), bytes{1});
}

TEST_F(EmulatorProducts, MessageLinesRoundTripInBothForms) {
    bytes privet = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2};  // Привет
    privet.resize(50, 0);
    const bytes second = pattern(50, 0x41);
    // Each entry is a 2-byte message number, a 1-byte line number and 50 bytes of text.
    EXPECT_EQ(status(cat({{0x52}, pw, u16(4), {1}, privet, u16(4), {2}, second})), 0);
    EXPECT_EQ(payload(cat({{0x53}, pw, u16(4), {1}})), privet);
    EXPECT_EQ(payload(cat({{0x53}, pw, u16(4), {2}})), second);
    EXPECT_EQ(payload(cat({{0x53}, pw, u16(4), {3}})), bytes(50, 0)) << "a line never written is blank";
    // decode_1251 turns the stored bytes back into UTF-8. The 44 zero bytes of padding do not
    // appear in its result.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return emu::decode_1251(s.messages.at({4, 1}).text); }),
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");

    const std::string text = "\xD0\xA5\xD0\xBB\xD0\xB5\xD0\xB1!";  // Хлеб!
    // The UTF-8 form carries counted text, and line number 255 is accepted.
    EXPECT_EQ(status(cat({{0xFF, 0x52}, pw, u16(9), {255}, counted(text), u16(10), {1}, counted("")})), 0);
    EXPECT_EQ(payload(cat({{0xFF, 0x53}, pw, u16(9), {255}})), counted(text));
    EXPECT_EQ(payload(cat({{0xFF, 0x53}, pw, u16(10), {1}})), counted(""));
    // A UTF-8 read of a line written only in Windows-1251 gives empty counted text, not an error
    // status.
    EXPECT_EQ(payload(cat({{0xFF, 0x53}, pw, u16(4), {1}})), counted("")) << "written in Windows-1251 only";

    // 0x59 puts a count byte before the entries, as 0x55 does for PLU records.
    EXPECT_EQ(status(cat({{0x59}, pw, {1}, u16(11), {1}, second})), 0);
    EXPECT_EQ(payload(cat({{0x53}, pw, u16(11), {1}})), second);
    // Messages 4, 9, 10 and 11 are counted once each, whatever their number of lines.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.message_numbers(); }), 4u);
}

TEST_F(EmulatorProducts, BadMessageRequestsAreRefusedAndStoreNothing) {
    const bytes line = pattern(50, 0x61);
    struct row {
        const char* what;
        bytes request;
    };
    const row rows[] = {
        {"message number 0", cat({{0x52}, pw, u16(0), {1}, line})},
        {"line 0 in the second entry", cat({{0x52}, pw, u16(1), {1}, line, u16(1), {0}, line})},
        {"entry one byte short", cat({{0x52}, pw, u16(1), {1}, pattern(49, 0)})},
        {"empty block", cat({{0x52}, pw})},
        {"count 2 for one entry", cat({{0x59}, pw, {2}, u16(1), {1}, line})},
        {"UTF-8 length past the end", cat({{0xFF, 0x52}, pw, u16(1), {1}, u16(9), {'a', 'b'}})},
        {"read line 0", cat({{0x53}, pw, u16(1), {0}})},
        {"read without a line number", cat({{0x53}, pw, u16(1)})},
    };
    // Every bad message request is answered 124.
    for (const row& r : rows) EXPECT_EQ(status(r.request), 124) << r.what;
    // No row stored anything, including the row whose first entry was valid.
    EXPECT_EQ(sc.with_state([](emu::scale_state& s) { return s.messages.size(); }), 0u);
}

}  // namespace
