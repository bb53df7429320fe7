#include "log/ring_buffer_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct TrimCase {
    const char* name;
    std::size_t bound;
    std::size_t step;
    std::string written;  // flushed once at the end
    std::string kept;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class RingBufferTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(RingBufferTrim, KeepsNewestWholeLinesWithinBound) {
    const TrimCase& c = GetParam();
    RingBufferStream stream(c.bound, c.step);
    stream << c.written << std::flush;
    EXPECT_EQ(stream.contents(), c.kept);
    EXPECT_LE(stream.contents().size(), c.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingBufferTrim,
    testing::Values(
        TrimCase{"AtBoundUntouched", 12, 4, "aaaaa\nbbbbb\n", "aaaaa\nbbbbb\n"},
        // 13 bytes: one step of 4 cuts inside "aaaaa\n", the rest of that line goes too.
        TrimCase{"CutInsideLineDropsRestOfLine", 12, 4, "aaaaa\nbbbbbb\n", "bbbbbb\n"},
        TrimCase{"CutAtLineStartDropsStepOnly", 10, 3, "ab\ncdefghij\n", "cdefghij\n"},
        // 20 bytes, bound 8, step 4: three steps (12 bytes), ending on a line start.
        TrimCase{"SeveralSteps", 8, 4, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", "g\nh\ni\nj\n"},
        TrimCase{"NoLineFeedAfterCutEmpties", 6, 2, "abcdefgh\n", ""},
        TrimCase{"StepLargerThanText", 4, 100, "ab\ncd\n", ""},
        // Two-byte characters: the cut lands inside one, the kept text still starts on a line.
        TrimCase{"CutInsideCharacter", 10, 3, "\xd0\xb6\xd0\xb6\n\xd0\xb6\xd0\xb6\xd0\xb6\n",
                 "\xd0\xb6\xd0\xb6\xd0\xb6\n"}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(RingBuffer, AppendsAfterTrimInsteadOfOverwritingFront) {
    RingBufferStream stream(10, 5);
    stream << "1111\n2222\n3333\n" << std::flush;  // 15 bytes: "1111\n" dropped
    ASSERT_EQ(stream.contents(), "2222\n3333\n");
    stream << "44\n" << std::flush;  // 13 bytes: "2222\n" dropped, the new line stays at the end
    EXPECT_EQ(stream.contents(), "3333\n44\n");
    stream << "5\n" << std::flush;
    EXPECT_EQ(stream.contents(), "3333\n44\n5\n");
}

// The ring wraps round many times, sometimes with several writes before a flush; it must keep exactly
// what the trimming rule keeps of the plain text.
TEST(RingBuffer, WrapsRoundAndKeepsWhatTheRuleKeeps) {
    constexpr std::size_t bound = 40, step = 7;
    RingBufferStream stream(bound, step);
    std::string model;
    for (int k = 0; k < 600; ++k) {
        const int writes = k % 5 == 0 ? 3 : 1;
        for (int w = 0; w < writes; ++w) {
            const std::string line = std::string(static_cast<std::size_t>(1 + (k + w) % 13), static_cast<char>('a' + k % 26)) + "\n";
            stream << line;
            model += line;
        }
        stream << std::flush;
        if (model.size() > bound) {
            std::size_t cut = 0;
            while (model.size() - cut > bound) cut += std::min(model.size() - cut, step);
            if (cut < model.size() && model[cut - 1] != '\n') {
                const std::size_t lf = model.find('\n', cut);
                cut = lf == std::string::npos ? model.size() : lf + 1;
            }
            model.erase(0, cut);
        }
        ASSERT_EQ(stream.contents(), model) << "after round " << k;
    }
}

TEST(RingBuffer, DefaultBoundsAreTenAndOneMebibytes) {
    RingBufferStream stream;
    const std::string line(1023, 'x');
    for (int k = 0; k < 10 * 1024; ++k) {
        stream << line << '\n' << std::flush;
    }
    EXPECT_EQ(stream.contents().size(), 10u * 1024 * 1024);  // exactly at the bound: kept
    stream << "y\n" << std::flush;
    EXPECT_EQ(stream.contents().size(), 9u * 1024 * 1024 + 2);  // one MiB of whole lines dropped
}

}  // namespace
