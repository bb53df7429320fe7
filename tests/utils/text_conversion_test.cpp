// UTF-8 <-> wide text with their printed errors, the system error text, replace and the rarely used conversions.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/archive/iterators/dataflow_exception.hpp>

#include "utils/test_support.h"
#include "utils/device_utils.h"

using namespace device_utils;

namespace {

template <typename F>
std::string printed_by(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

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

TEST(ConvertAnsiToUtf8, ValidTextComesBackUnchanged) {
    for (const std::string text : {"", "Connection refused", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0",
                                   "\xF0\x9F\x98\x80 \xE2\x82\xAC"}) {
        EXPECT_EQ(convert_ansi_to_utf8(text), text);
    }
}

TEST(ConvertAnsiToUtf8, InvalidTextThrowsRangeError) {
    for (const std::string text : {"\xFF", "abc\xC3", "\xED\xA0\x80", "A\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(message_of<std::range_error>([&] { convert_ansi_to_utf8(text); }), "wstring_convert::from_bytes");
    }
}

TEST(WidePathForWindows, LinuxGivesAnEmptyTerminatedArray) {
    std::unique_ptr<wchar_t[]> path(utf8_string_to_wchar_t_only_for_windows("C:\\scales\\plu.json"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path[0], L'\0');
}

namespace {

struct replace_case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

const replace_case replace_cases[] = {
    {"aa", "a", "aa", "aaaa"},
    {"aabb", "ab", "b", "abb"},
    {"abc", "", "x", "abc"},
    {"abcabc", "bc", "", "aa"},
    {"xyz", "q", "r", "xyz"},
    {"aaa", "aa", "b", "ba"},
    {"", "a", "b", ""},
    {"path/to/file", "/", "\\/", "path\\/to\\/file"},
};

std::wstring widen(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

}  // namespace

TEST(Replace, NarrowResumesAfterInsertedText) {
    for (const auto& c : replace_cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from + " -> " + c.to);
        std::string text = c.text;
        replace(text, c.from, c.to);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(Replace, WideBehavesAsNarrow) {
    for (const auto& c : replace_cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from + " -> " + c.to);
        std::wstring text = widen(c.text);
        replace(text, widen(c.from), widen(c.to));
        EXPECT_EQ(text, widen(c.expected));
    }
    std::wstring cyrillic = L"\u0430\u0431\u0430";
    replace(cyrillic, L"\u0430", L"\u044F\u044F");
    EXPECT_EQ(cyrillic, L"\u044F\u044F\u0431\u044F\u044F");
}

TEST(Win1251ToUtf8, PublishedCodePage) {
    const struct {
        byte_buffer input;
        byte_buffer expected;
    } cases[] = {
        {bytes({}), bytes({})},
        {bytes({0x00, 0x0A, 0x41, 0x7F}), bytes({0x00, 0x0A, 0x41, 0x7F})},
        {bytes({0xC0}), bytes({0xD0, 0x90})},              // U+0410
        {bytes({0xFF}), bytes({0xD1, 0x8F})},              // U+044F
        {bytes({0xA8, 0xB8}), bytes({0xD0, 0x81, 0xD1, 0x91})},  // U+0401 U+0451
        {bytes({0xB3}), bytes({0xD1, 0x96})},              // U+0456, which the scales' table lacks
        {bytes({0x88}), bytes({0xE2, 0x82, 0xAC})},        // U+20AC
        {bytes({0x98}), bytes({0xE2, 0x80, 0xBA})},        // unassigned, read as U+203A
        {bytes({0x80, 0xA0}), bytes({0xD0, 0x82, 0xC2, 0xA0})},  // U+0402 U+00A0
        {bytes({0xB9}), bytes({0xE2, 0x84, 0x96})},        // U+2116
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex_dump(c.input));
        EXPECT_EQ(win1251_to_utf8(c.input), c.expected);
    }
}

TEST(SplitText, BreaksLinesAtMax) {
    const struct {
        const char* text;
        int max;
        const char* expected;
    } cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcdef", 3, "abc\ndef"},
        {"abcdefg", 3, "abc\ndef\ng"},
        // An input break takes the first place of the line it opens.
        {"ab\ncdef", 3, "ab\ncd\nef"},
        {"a\nb", 1, "a\n\nb"},
        // Characters, not bytes, are counted.
        {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", 2, "\xD0\xB0\xD0\xB1\n\xD0\xB2\xD0\xB3"},
        {"abc", 0, "\na\nb\nc"},
        {"a\nb", 0, "\na\n\nb"},
        {"ab", -1, "\na\nb"},
        // A full line is broken even right before an input break.
        {"abc\nd", 2, "ab\nc\nd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " max " + std::to_string(c.max));
        EXPECT_EQ(split_text_into_lines_with_max_length(c.text, c.max), c.expected);
    }
}

TEST(SplitText, KeepsTheValidPrefixOfBrokenUtf8) {
    std::string got;
    EXPECT_EQ(printed_by([&] { got = split_text_into_lines_with_max_length("abc\xFF" "de", 2); }),
              "wstr err: Invalid UTF-8\n");
    EXPECT_EQ(got, "ab\nc");
}

TEST(Base64, DecodesAndLeavesTheTextChanged) {
    const struct {
        std::string text;
        std::vector<char> expected;
        std::string text_after;
    } cases[] = {
        {"QUJD", {0x41, 0x42, 0x43}, "QUJD"},
        {"QUI", {0x41, 0x42}, "QUIA"},
        {"QUI=", {0x41, 0x42}, "QUIA"},
        {"QQ", {0x41}, "QQAA"},
        {"QQ==", {0x41}, "QQAA"},
        {"QUJDRA==", {0x41, 0x42, 0x43, 0x44}, "QUJDRAAA"},
        {" QU\nJD\t\r\n", {0x41, 0x42, 0x43}, "QUJD"},
        {"/+8=", {'\xFF', '\xEF'}, "/+8A"},
        {"AAAA", {0, 0, 0}, "AAAA"},
        // At most two bytes are cut, however much padding the last group holds.
        {"Q", {0x40}, "QAAA"},
        {"====", {0}, "AAAA"},
        {"", {}, ""},
        {" \n ", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(parse_byte_array_from_base64_string(text), c.expected);
        EXPECT_EQ(text, c.text_after);
    }
}

TEST(Base64, ForeignCharactersFail) {
    for (const char* bad : {"QU*D", "QQ==QUJD", "QU-D", "Q\xC3\xA9JD"}) {
        SCOPED_TRACE(bad);
        std::string text = bad;
        EXPECT_THROW(parse_byte_array_from_base64_string(text), boost::archive::iterators::dataflow_exception);
    }
}
