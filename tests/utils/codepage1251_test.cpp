// The scales' Windows-1251 table and its reverse map.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "utils/codepage1251.h"
#include "utils/test_support.h"

namespace {

// Bytes with no character of their own decode to this value, and the encoder maps it back to BF.
constexpr wchar_t placeholder = 0xFF1F;

// map().at throws std::out_of_range for a character the reverse map lacks, which
// CharactersOutsideTheTableFail relies on.
std::byte encode(wchar_t ch) { return win1251_convertor.map().at(ch); }

// The bytes in 80..BF that keep their published character; the rest of that range reads as the placeholder.
const std::set<int> kept_80_bf = {0x82, 0x85, 0x88, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x96, 0x97, 0x99, 0x9B,
                                  0xA0, 0xA7, 0xA8, 0xA9, 0xAB, 0xAE, 0xB0, 0xB1, 0xB8, 0xB9, 0xBB};

}  // namespace

TEST(Codepage1251, Decoding) {
    // Asserting the size first keeps the indexing below, up to 0xFF, inside the table.
    ASSERT_EQ(codepage1251.size(), 256u);
    const struct {
        int byte;
        wchar_t ch;
    } cases[] = {
        {0xC0, 0x0410}, {0xFF, 0x044F}, {0xA8, 0x0401}, {0xB8, 0x0451}, {0x88, 0x20AC}, {0x7F, 0x2302},
        {0x0A, placeholder}, {0x00, placeholder}, {0x1F, placeholder}, {0x98, placeholder}, {0xBF, placeholder},
        {0xB3, placeholder}, {0x20, L' '}, {0x41, L'A'}, {0x7E, L'~'}, {0x82, 0x201A}, {0x85, 0x2026},
        {0x8B, 0x2039}, {0x91, 0x2018}, {0x94, 0x201D}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122},
        {0x9B, 0x203A}, {0xA0, 0x00A0}, {0xA7, 0x00A7}, {0xA9, 0x00A9}, {0xAB, 0x00AB}, {0xAE, 0x00AE},
        {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB9, 0x2116}, {0xBB, 0x00BB}, {0xDF, 0x042F}, {0xE0, 0x0430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(codepage1251[c.byte], c.ch);
    }
}

TEST(Codepage1251, PlaceholderCoversControlBytesAndRareSigns) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool rare = b >= 0x80 && b <= 0xBF && kept_80_bf.count(b) == 0;
        // A byte reads as the placeholder exactly when it is below 0x20, or in 80..BF but not in
        // kept_80_bf. 7F lies outside both ranges checked below and keeps its own character.
        EXPECT_EQ(codepage1251[b] == placeholder, b < 0x20 || rare);
        if (b >= 0x20 && b <= 0x7E) {
            EXPECT_EQ(codepage1251[b], static_cast<wchar_t>(b));
        }
        if (b >= 0xC0) {
            // C0..FF map in one run: C0 gives U+0410, and FF gives U+0410 + 0x3F = U+044F.
            EXPECT_EQ(codepage1251[b], static_cast<wchar_t>(0x0410 + b - 0xC0));
        }
    }
}

TEST(Win1251Convertor, Encoding) {
    EXPECT_EQ(encode(0x0410), std::byte{0xC0});
    EXPECT_EQ(encode(0x044F), std::byte{0xFF});
    EXPECT_EQ(encode(0x0401), std::byte{0xA8});
    EXPECT_EQ(encode(0x20AC), std::byte{0x88});
    EXPECT_EQ(encode(0x2302), std::byte{0x7F});
    EXPECT_EQ(encode(L'A'), std::byte{0x41});
    EXPECT_EQ(encode(placeholder), std::byte{0xBF});
}

// The 184 entries are 183 distinct characters plus the placeholder, which many bytes share under a
// single entry.
TEST(Win1251Convertor, HoldsOneEntryPerCharacter) { EXPECT_EQ(win1251_convertor.map().size(), 184u); }

TEST(Win1251Convertor, DecodeThenEncodeGivesTheByteBack) {
    int unique = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const wchar_t ch = codepage1251[b];
        // Every byte that shares the placeholder encodes back to BF. BF is the last of those
        // bytes, and a later index overwrites an earlier one.
        const std::byte expected = ch == placeholder ? std::byte{0xBF} : static_cast<std::byte>(b);
        EXPECT_EQ(encode(ch), expected);
        if (ch != placeholder) ++unique;
    }
    // 32 control bytes plus 64 - 23 = 41 rare signs make 73 placeholder bytes, and 256 - 73 = 183.
    EXPECT_EQ(unique, 183);
}

TEST(Win1251Convertor, CharactersOutsideTheTableFail) {
    for (wchar_t ch : {wchar_t{0x000A}, wchar_t{0x0456}, wchar_t{0x0098}}) {
        SCOPED_TRACE(static_cast<int>(ch));
        // 0456 and 0098 are characters no byte decodes to, and 0A decodes only to the placeholder,
        // so none of the three has a reverse entry.
        EXPECT_EQ(message_of<std::out_of_range>([&] { encode(ch); }), "map::at");
    }
}

TEST(Convertor, LastIndexWinsForARepeatedCharacter) {
    const std::vector<wchar_t> table = {L'x', L'y', L'x', L'z', L'x'};
    const convertor c(table);
    // Five indexes hold three characters. x sits at 0, 2 and 4 and keeps 4, the last.
    EXPECT_EQ(c.map().size(), 3u);
    EXPECT_EQ(c.map().at(L'x'), std::byte{4});
    EXPECT_EQ(c.map().at(L'y'), std::byte{1});
    EXPECT_EQ(c.map().at(L'z'), std::byte{3});
}
