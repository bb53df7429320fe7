// UTF-8 <-> wide text with their printed errors, the system error text and the ANSI conversion.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/test_support.h"
#include "utils/device_utils.h"

using namespace device_utils;

namespace {

template <typename F>
std::string printed_by(F&& f) {
    // The conversions report their faults as a printed line rather than by throwing, so the tests
    // capture standard output around the call.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// A byte-order mark is dropped only when it opens the text and something follows it; alone or
// later it decodes to U+FEFF. At a fault, decoding stops: the characters before it are kept, the
// rest is dropped, and one line names the fault. A sequence cut off by the end is "Not enough
// space", a malformed one "Invalid UTF-8", and a well-formed surrogate or a value above U+10FFFF
// "Invalid code point".
TEST(Wstr, DecodesAndReportsFaultsOnStandardOutput) {
    const struct {
        const char* name;
        std::string input;
        std::wstring expected;
        std::string printed;
    } cases[] = {
        {"empty", "", L"", ""},
        {"ascii", "Hello", L"Hello", ""},
        {"two to four bytes", "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u0416\u20AC\U0001F600", ""},
        {"mark dropped", "\xEF\xBB\xBF" "A", L"A", ""},
        {"lone mark kept", "\xEF\xBB\xBF", L"\uFEFF", ""},
        {"mark inside kept", "A\xEF\xBB\xBF", L"A\uFEFF", ""},
        {"cut off", "A\xC3", L"A", "wstr err: Not enough space\n"},
        {"cut off four", "AB\xF0\x9F\x98", L"AB", "wstr err: Not enough space\n"},
        {"stray continuation", "A\x80" "B", L"A", "wstr err: Invalid UTF-8\n"},
        {"lead without continuation", "A\xC3" "B", L"A", "wstr err: Invalid UTF-8\n"},
        {"overlong", "A\xC0\x80", L"A", "wstr err: Invalid UTF-8\n"},
        {"bad lead FF", "\xFF", L"", "wstr err: Invalid UTF-8\n"},
        {"encoded surrogate", "A\xED\xA0\x80" "B", L"A", "wstr err: Invalid code point\n"},
        {"above U+10FFFF", "A\xF4\x90\x80\x80", L"A", "wstr err: Invalid code point\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring got;
        EXPECT_EQ(printed_by([&] { got = wstr(c.input); }), c.printed);
        EXPECT_EQ(got, c.expected);
    }
}

// Each pair is the lowest or highest character of one UTF-8 length, 1 to 4 bytes. Every result is
// also decoded back with wstr.
TEST(Str, EncodesEachLengthBoundary) {
    const struct {
        wchar_t ch;
        std::string utf8;
    } cases[] = {
        {L'\u0001', "\x01"},
        {L'\u007F', "\x7F"},
        {L'\u0080', "\xC2\x80"},
        {L'\u07FF', "\xDF\xBF"},
        {L'\u0800', "\xE0\xA0\x80"},
        {L'\uFFFF', "\xEF\xBF\xBF"},
        {static_cast<wchar_t>(0x10000), "\xF0\x90\x80\x80"},
        {static_cast<wchar_t>(0x10FFFF), "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print the character as a number.
        SCOPED_TRACE(static_cast<unsigned long>(c.ch));
        const std::wstring wide(1, c.ch);
        std::string got;
        EXPECT_EQ(printed_by([&] { got = str(wide); }), "");
        EXPECT_EQ(got, c.utf8);
        EXPECT_EQ(wstr(got), wide);
    }
    EXPECT_EQ(str(L""), "");
    EXPECT_EQ(str(L"A\u0416\u20AC"), "A\xD0\x96\xE2\x82\xAC");
}

// str also stops at the first code point it cannot encode: it keeps what came before and prints
// one line. A leading bad character therefore leaves nothing.
TEST(Str, StopsAtAnInvalidCodePoint) {
    const struct {
        const char* name;
        std::wstring input;
        std::string expected;
    } cases[] = {
        {"surrogate third", std::wstring(L"ab") + static_cast<wchar_t>(0xD800) + L"c", "ab"},
        {"low surrogate first", std::wstring(1, static_cast<wchar_t>(0xDFFF)) + L"x", ""},
        {"above U+10FFFF", std::wstring(L"\u0416") + static_cast<wchar_t>(0x110000), "\xD0\x96"},
        {"negative", std::wstring(L"a") + static_cast<wchar_t>(-1), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        EXPECT_EQ(printed_by([&] { got = str(c.input); }), "str error: Invalid code point\n");
        EXPECT_EQ(got, c.expected);
    }
}

// Text that is valid UTF-8 comes back unchanged.
TEST(ConvertAnsiToUtf8, ValidTextComesBackUnchanged) {
    for (const std::string text : {"", "Connection refused", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0",
                                   "\xF0\x9F\x98\x80 \xE2\x82\xAC"}) {
        EXPECT_EQ(convert_ansi_to_utf8(text), text);
    }
}

// Unlike wstr, this conversion throws on invalid input instead of printing, and it keeps no
// partial result.
TEST(ConvertAnsiToUtf8, InvalidTextThrowsRangeError) {
    for (const std::string text : {"\xFF", "abc\xC3", "\xED\xA0\x80", "A\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(message_of<std::range_error>([&] { convert_ansi_to_utf8(text); }), "wstring_convert::from_bytes");
    }
}

TEST(WidePathForWindows, LinuxGivesAnEmptyTerminatedArray) {
    // Off Windows the function still returns an array, holding only the terminator, and the caller
    // owns it; here unique_ptr<wchar_t[]> releases it.
    std::unique_ptr<wchar_t[]> path(utf8_string_to_wchar_t_only_for_windows("C:\\scales\\plu.json"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path[0], L'\0');
}

// The search resumes after each inserted text, so a replacement that contains the pattern does not
// loop: aa with a to aa gives aaaa. Matches do not overlap (aaa with aa to b gives ba), and an
// empty pattern changes nothing. The text is scanned once, so the ab formed in aabb is left as it
// is.
TEST(Replace, ResumesAfterInsertedText) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"aa", "a", "aa", "aaaa"},
        {"aabb", "ab", "b", "abb"},
        {"abc", "", "x", "abc"},
        {"abcabc", "bc", "", "aa"},
        {"xyz", "q", "r", "xyz"},
        {"aaa", "aa", "b", "ba"},
        {"", "a", "b", ""},
        {"C:\\scales\\plu.csv", "\\", "/", "C:/scales/plu.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from + " -> " + c.to);
        std::string text = c.text;
        replace(text, c.from, c.to);
        EXPECT_EQ(text, c.expected);
    }
}
