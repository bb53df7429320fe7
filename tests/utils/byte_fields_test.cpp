// Little-endian readers and writers, counted texts, the date text and the hex dump.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "utils/test_support.h"
#include "utils/device_utils.h"

using namespace device_utils;

namespace {

using reader = std::function<long long(byte_cursor&)>;

// Each reader widens its result to long long so one table can hold fields of every width. The i32
// reader's sign survives the widening, so FF FF FF FF compares as -1 and not as 4294967295.
const reader u8 = [](byte_cursor& c) { return static_cast<long long>(parse_int32_from_byte(c)); };
const reader u16 = [](byte_cursor& c) { return static_cast<long long>(parse_ushort_from_byte_array_le(c)); };
const reader u24 = [](byte_cursor& c) { return static_cast<long long>(parse_int32_from_3bytes_le(c)); };
const reader i32 = [](byte_cursor& c) { return static_cast<long long>(parse_int32_from_byte_array_le(c)); };

// One reader applied to one input. expected is the value read, and consumed is the cursor position
// after the read; for a failing read both are 0.
struct number_case {
    const char* name;
    reader read;
    byte_buffer input;
    long long expected;
    std::size_t consumed;
};

// A buffer whose storage goes on past its end with non-zero bytes: a reader that strays beyond
// size() reads them and shows it even without a sanitizer.
byte_buffer with_garbage_behind(const byte_buffer& content) {
    byte_buffer b(content.size() + 8, std::byte{0xEE});
    std::copy(content.begin(), content.end(), b.begin());
    // For a two-byte content the storage first holds 10 bytes, the last eight of them 0xEE, and
    // shrinking then leaves size() at 2.
    b.resize(content.size());
    return b;
}

}  // namespace

TEST(ByteReaders, ReadLittleEndianAndAdvance) {
    // Each width is tried at its top value (all FF) and with distinct bytes, whose reversed order
    // shows little-endian: 01 02 03 04 reads as 0x04030201. Bytes after the field (the 11 after
    // 00, the fourth byte of the u24 case) must stay unread, which consumed pins down.
    const number_case cases[] = {
        {"byte FF", u8, bytes({0xFF}), 255, 1},
        {"byte 00", u8, bytes({0x00, 0x11}), 0, 1},
        {"u16 34 12", u16, bytes({0x34, 0x12}), 0x1234, 2},
        {"u16 FF FF", u16, bytes({0xFF, 0xFF}), 65535, 2},
        {"u24 FF FF FF", u24, bytes({0xFF, 0xFF, 0xFF}), 16777215, 3},
        {"u24 01 02 03", u24, bytes({0x01, 0x02, 0x03, 0x04}), 0x030201, 3},
        {"i32 FF FF FF FF", i32, bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1, 4},
        {"i32 min", i32, bytes({0x00, 0x00, 0x00, 0x80}), -2147483648LL, 4},
        {"i32 max", i32, bytes({0xFF, 0xFF, 0xFF, 0x7F}), 2147483647, 4},
        {"i32 01 02 03 04", i32, bytes({0x01, 0x02, 0x03, 0x04}), 0x04030201, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        byte_cursor cursor(c.input);
        EXPECT_EQ(c.read(cursor), c.expected);
        // A successful read leaves the cursor ok.
        EXPECT_TRUE(cursor.ok());
        EXPECT_EQ(cursor.position(), c.consumed);
    }
}

TEST(ByteReaders, ConsecutiveReadsTakeConsecutiveFields) {
    // The fields are 07 | 34 12 | 01 02 03 | FE FF FF FF; the last is -2 in two's complement.
    const byte_buffer reply = bytes({0x07, 0x34, 0x12, 0x01, 0x02, 0x03, 0xFE, 0xFF, 0xFF, 0xFF});
    byte_cursor cursor(reply);
    EXPECT_EQ(parse_int32_from_byte(cursor), 7);
    EXPECT_EQ(parse_ushort_from_byte_array_le(cursor), 0x1234);
    EXPECT_EQ(parse_int32_from_3bytes_le(cursor), 0x030201);
    EXPECT_EQ(parse_int32_from_byte_array_le(cursor), -2);
    EXPECT_TRUE(cursor.ok());
    // Zero remaining shows the four reads took exactly 1+2+3+4 = 10 bytes between them.
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(ByteReaders, ReadPastTheEndFailsTheCursorAndStaysInside) {
    // Each input is one byte short of its field, so a reader must check the whole width before
    // taking any byte. Reading the 0xEE bytes behind the input would show up as a non-zero value.
    const number_case cases[] = {
        {"byte of nothing", u8, bytes({}), 0, 0},
        {"u16 of one byte", u16, bytes({0x12}), 0, 0},
        {"u24 of two bytes", u24, bytes({0x12, 0x34}), 0, 0},
        {"i32 of three bytes", i32, bytes({0x12, 0x34, 0x56}), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const byte_buffer input = with_garbage_behind(c.input);
        byte_cursor cursor(input);
        EXPECT_EQ(c.read(cursor), 0);
        EXPECT_FALSE(cursor.ok());
        // A failed read gives 0, marks the cursor failed and leaves its position where it was,
        // instead of taking the bytes that are present.
        EXPECT_EQ(cursor.position(), 0u);
        // Sticky: bytes that are there are not read once the cursor failed.
        if (!input.empty()) {
            // An empty input has no byte left to try this on, hence the guard.
            EXPECT_EQ(parse_int32_from_byte(cursor), 0);
            EXPECT_FALSE(cursor.ok());
        }
    }
}

// The u16 takes 01 02 and leaves three bytes, one short for the i32. Once the cursor has failed,
// even the one-byte text and byte-array reads, which would fit, give empty results.
TEST(ByteReaders, ReadPastTheEndAfterEarlierFields) {
    const byte_buffer input = with_garbage_behind(bytes({0x01, 0x02, 0x03, 0x04, 0x05}));
    byte_cursor cursor(input);
    EXPECT_EQ(parse_ushort_from_byte_array_le(cursor), 0x0201);
    EXPECT_EQ(parse_int32_from_byte_array_le(cursor), 0);
    EXPECT_FALSE(cursor.ok());
    EXPECT_EQ(parse_string_from_byte_array(cursor, 1), "");
    EXPECT_EQ(parse_byte_array_from_byte_array(cursor, 1), byte_buffer{});
}

TEST(CountedReaders, ZeroBytesAreSkippedAndAllNBytesConsumed) {
    // With a count, the text reader takes n bytes and drops the zeros among them. Of 00 41 00 42
    // 00 the three zeros go, leaving AB at position 5; the next read of one byte takes 43.
    const byte_buffer input = bytes({0x00, 0x41, 0x00, 0x42, 0x00, 0x43});
    byte_cursor cursor(input);
    EXPECT_EQ(parse_string_from_byte_array(cursor, 5), "AB");
    EXPECT_EQ(cursor.position(), 5u);
    EXPECT_EQ(parse_string_from_byte_array(cursor, 1), "C");
    EXPECT_TRUE(cursor.ok());
}

TEST(CountedReaders, RawTextKeepsHighBytes) {
    // Non-zero bytes are copied as they are, whatever their value; only 00 is dropped, so four
    // bytes give three characters.
    const byte_buffer input = bytes({0xD0, 0x96, 0x00, 0xFF});
    byte_cursor cursor(input);
    EXPECT_EQ(parse_string_from_byte_array(cursor, 4), std::string("\xD0\x96\xFF"));
}

TEST(CountedReaders, CountOfZeroOrLessGivesEmptyAndDoesNotMove) {
    const byte_buffer input = bytes({0x41, 0x42});
    for (int n : {0, -1, -100}) {
        SCOPED_TRACE(n);
        // The second constructor argument starts the cursor at position 1. Every count-taking
        // reader treats 0 and negative counts alike: an empty result, with no move and no failure.
        byte_cursor cursor(input, 1);
        EXPECT_EQ(parse_string_from_byte_array(cursor, n), "");
        EXPECT_EQ(parse_win1251_string_from_byte_array(cursor, n), L"");
        EXPECT_EQ(parse_byte_array_from_byte_array(cursor, n), byte_buffer{});
        EXPECT_EQ(cursor.position(), 1u);
        EXPECT_TRUE(cursor.ok());
    }
}

TEST(CountedReaders, CountBeyondTheEndFailsWithoutReading) {
    // Three bytes with 0xEE behind them. Asking for four fails the whole read instead of returning
    // the three bytes that are present.
    const byte_buffer input = with_garbage_behind(bytes({0x41, 0x42, 0x43}));
    {
        byte_cursor cursor(input);
        EXPECT_EQ(parse_string_from_byte_array(cursor, 4), "");
        EXPECT_FALSE(cursor.ok());
    }
    {
        byte_cursor cursor(input);
        EXPECT_EQ(parse_win1251_string_from_byte_array(cursor, 4), L"");
        EXPECT_FALSE(cursor.ok());
    }
    {
        // From position 1 only two bytes remain, so a count of 3 fails and the position stays at
        // 1.
        byte_cursor cursor(input, 1);
        EXPECT_EQ(parse_byte_array_from_byte_array(cursor, 3), byte_buffer{});
        EXPECT_FALSE(cursor.ok());
        EXPECT_EQ(cursor.position(), 1u);
    }
}

TEST(CountedReaders, Win1251TextGoesThroughTheTable) {
    // Eight bytes yield seven characters with a single placeholder, although the table gives the
    // placeholder for both 0A and 00.
    const byte_buffer input = bytes({0xC0, 0x0A, 0x00, 0xFF, 0xA8, 0x88, 0x41, 0x7F});
    byte_cursor cursor(input);
    // The position still advances over all eight bytes.
    EXPECT_EQ(parse_win1251_string_from_byte_array(cursor, 8), L"\u0410\uFF1F\u044F\u0401\u20ACA\u2302");
    EXPECT_EQ(cursor.position(), 8u);
}

TEST(CountedReaders, ByteArrayKeepsZeros) {
    // The byte-array reader copies n bytes verbatim, zeros included, and leaves 99 unread.
    const byte_buffer input = bytes({0x00, 0x41, 0x00, 0xFF, 0x99});
    byte_cursor cursor(input);
    EXPECT_EQ(parse_byte_array_from_byte_array(cursor, 4), bytes({0x00, 0x41, 0x00, 0xFF}));
    EXPECT_EQ(cursor.position(), 4u);
}

TEST(WholeBuffer, StringAndBytes) {
    // The whole-buffer overload also drops the zeros and keeps every other byte, so C3 A9 passes
    // through unchanged.
    EXPECT_EQ(parse_string_from_byte_array(bytes({0x00, 0x41, 0x00, 0x42, 0xC3, 0xA9, 0x00})), "AB\xC3\xA9");
    EXPECT_EQ(parse_string_from_byte_array(byte_buffer{}), "");
    // The string is built with an explicit length of 3, so its embedded zero is kept and shows up
    // as 00 in the buffer.
    EXPECT_EQ(parse_byte_array_from_string(std::string("A\0\xFF", 3)), bytes({0x41, 0x00, 0xFF}));
    EXPECT_EQ(parse_byte_array_from_string(""), byte_buffer{});
}

// Each writer emits exactly the size of its argument's type, lowest byte first: 2, 4 or 8 bytes.
TEST(Writers, LittleEndianFixedWidth) {
    EXPECT_EQ(convert_to_bytes_le(std::uint16_t{0x1234}), bytes({0x34, 0x12}));
    EXPECT_EQ(convert_to_bytes_le(std::uint16_t{0xFFFF}), bytes({0xFF, 0xFF}));
    EXPECT_EQ(convert_to_bytes_le(std::uint32_t{4}), bytes({0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(convert_to_bytes_le(std::uint32_t{0xA1B2C3D4}), bytes({0xD4, 0xC3, 0xB2, 0xA1}));
    // -2 in 64 bits is FE followed by seven FF.
    EXPECT_EQ(convert_to_bytes_le(std::int64_t{-2}), bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(convert_to_bytes_le(std::int64_t{0x0102030405060708}),
              bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    // INT64_MIN sets only the sign bit. It sits in the top byte, which little-endian order puts
    // last.
    EXPECT_EQ(convert_to_bytes_le(std::int64_t{INT64_MIN}), bytes({0, 0, 0, 0, 0, 0, 0, 0x80}));
}

TEST(Writers, ReadersGiveBackWhatWasWritten) {
    // The values around the sign boundary (0x7FFFFFFF, 0x80000000) and all-ones show that writing,
    // reading as signed int32 and casting back to uint32 loses no bits.
    for (std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        const byte_buffer b = convert_to_bytes_le(v);
        byte_cursor cursor(b);
        EXPECT_EQ(static_cast<std::uint32_t>(parse_int32_from_byte_array_le(cursor)), v);
    }
}

// The three bytes print in their given order, joined by hyphens, in decimal padded to at least two
// digits. 9 gives 09, while 125, 255 and 100 keep all their digits. Any length other than three
// gives an empty string.
TEST(DateText, ThreeBytesInOrder) {
    const struct {
        byte_buffer input;
        const char* expected;
    } cases[] = {
        {bytes({1, 2, 23}), "01-02-23"},
        {bytes({31, 12, 125}), "31-12-125"},
        {bytes({9, 10, 99}), "09-10-99"},
        {bytes({0, 0, 0}), "00-00-00"},
        {bytes({255, 100, 5}), "255-100-05"},
        {bytes({}), ""},
        {bytes({1, 2}), ""},
        {bytes({1, 2, 3, 4}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(parse_date_string_from_byte_array(c.input), c.expected);
    }
}

// Each byte becomes two upper-case hex digits and a blank, with a trailing blank after the last.
// The second argument caps how many bytes are dumped: 2 gives two of the four, and 0 gives
// nothing.
TEST(HexDump, UpperCaseWithBlanksUpToTheLimit) {
    const byte_buffer b = bytes({0x00, 0xAB, 0x0F, 0x7E});
    EXPECT_EQ(hex_dump(b), "00 AB 0F 7E ");
    EXPECT_EQ(hex_dump(b, 2), "00 AB ");
    EXPECT_EQ(hex_dump(b, 0), "");
    EXPECT_EQ(hex_dump(byte_buffer{}), "");
    // The pointer-and-length form dumps the two bytes from b[1], because the length is below the
    // limit of 100.
    EXPECT_EQ(hex_dump(b.data() + 1, 2, 100), "AB 0F ");

    const byte_buffer long_reply(150, std::byte{0x5A});
    const std::string dump = hex_dump(long_reply);
    // At three characters per byte, 150 bytes would give 450. With no limit passed, 300 characters
    // means only the first 100 bytes are dumped.
    EXPECT_EQ(dump.size(), 300u);
    EXPECT_EQ(dump.substr(0, 6), "5A 5A ");
}
