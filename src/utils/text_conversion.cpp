// UTF-8 <-> wide text, the operating system's error texts, replace, and the conversions kept for outside callers.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include <boost/archive/iterators/remove_whitespace.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <utf8.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "utils/device_utils.h"

namespace device_utils {

namespace {

// Wide text holds UTF-32 on Linux and UTF-16 on Windows.
void append_wide(std::wstring& out, std::uint32_t cp) {
#ifdef _WIN32
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        return;
    }
#endif
    out.push_back(static_cast<wchar_t>(cp));
}

// Code point starting at wide[i]; i is left on its last unit. A lone surrogate comes back as itself,
// which the encoder then refuses.
std::uint32_t wide_code_point(const std::wstring& wide, std::size_t& i) {
    auto cp = static_cast<std::uint32_t>(wide[i]);
#ifdef _WIN32
    cp &= 0xFFFF;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
        auto low = static_cast<std::uint32_t>(wide[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
    }
#endif
    return cp;
}

template <typename Text>
void replace_all(Text& text, const Text& from, const Text& to) {
    if (from.empty()) return;
    for (auto pos = text.find(from); pos != Text::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// Published Windows-1251 for 80..BF (98 is unassigned and reads as 203A); below 80 bytes are
// themselves, from C0 on the Cyrillic letters run in order.
constexpr std::uint16_t published_80_bf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 80
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x203A, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 90
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B0
};

std::uint32_t published_1251(unsigned byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xC0) return published_80_bf[byte - 0x80];
    return 0x0410 + (byte - 0xC0);
}

}  // namespace

std::wstring wstr(const std::string& utf8) {
    std::wstring out;
    auto it = utf8.begin();
    // A lone mark (exactly three bytes) is kept as text: it decodes to U+FEFF.
    if (utf8.size() > 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) it += 3;
    try {
        while (it != utf8.end()) append_wide(out, utf8::next(it, utf8.end()));
    } catch (const utf8::exception& e) {
        std::cout << "wstr err: " << e.what() << std::endl;
    }
    return out;
}

std::string str(const std::wstring& wide) {
    std::string out;
    try {
        for (std::size_t i = 0; i < wide.size(); ++i) utf8::append(wide_code_point(wide, i), std::back_inserter(out));
    } catch (const utf8::exception& e) {
        std::cout << "str error: " << e.what() << std::endl;
    }
    return out;
}

std::string convert_ansi_to_utf8(const std::string& text) {
#ifdef _WIN32
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wide_size);
    const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(utf8_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), utf8_size, nullptr, nullptr);
    return out;
#else
    // The system already speaks UTF-8; the round trip only rejects a broken text, with the error the
    // standard library's converter gives for it.
    std::u32string wide;
    try {
        utf8::utf8to32(text.begin(), text.end(), std::back_inserter(wide));
    } catch (const utf8::exception&) {
        throw std::range_error("wstring_convert::from_bytes");
    }
    std::string out;
    utf8::utf32to8(wide.begin(), wide.end(), std::back_inserter(out));
    return out;
#endif
}

wchar_t* utf8_string_to_wchar_t_only_for_windows(const std::string& text) {
#ifdef _WIN32
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) return new wchar_t[1]{};
    auto* out = new wchar_t[static_cast<std::size_t>(size)];
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out, size);
    return out;
#else
    (void)text;
    return new wchar_t[1]{};
#endif
}

void replace(std::string& text, const std::string& from, const std::string& to) { replace_all(text, from, to); }
void replace(std::wstring& text, const std::wstring& from, const std::wstring& to) { replace_all(text, from, to); }

byte_buffer win1251_to_utf8(const byte_buffer& buffer) {
    std::string utf8;
    for (std::byte b : buffer) utf8::append(published_1251(std::to_integer<unsigned>(b)), std::back_inserter(utf8));
    return parse_byte_array_from_string(utf8);
}

std::string split_text_into_lines_with_max_length(std::string text, int max) {
    const std::wstring in = wstr(text);
    std::wstring out;
    int count = 0;
    for (wchar_t c : in) {
        if (c == L'\n') {
            // The break opens a line and takes its first place.
            out.push_back(c);
            count = 1;
            continue;
        }
        // A full line is broken even when the input breaks right after this character: the limit holds.
        if (count >= max) {
            out.push_back(L'\n');
            count = 0;
        }
        out.push_back(c);
        ++count;
    }
    return str(out);
}

std::vector<char> parse_byte_array_from_base64_string(std::string& text) {
    using namespace boost::archive::iterators;
    using decoder = transform_width<binary_from_base64<remove_whitespace<std::string::const_iterator>>, 8, 6>;

    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    if (text.empty()) return {};
    text.append((4 - text.size() % 4) % 4, '=');
    // The decoder knows no padding: the "=" of the last group read as zero bits, and their bytes are cut after.
    const auto last_group = text.end() - 4;
    const auto padding = static_cast<std::size_t>(std::count(last_group, text.end(), '='));
    std::replace(last_group, text.end(), '=', 'A');
    // The decoder would read an earlier "=" as zero bits; padding inside the text is as foreign as any other sign.
    if (text.find('=') != std::string::npos) throw dataflow_exception(dataflow_exception::invalid_base64_character);

    std::vector<char> out(decoder(text.cbegin()), decoder(text.cend()));
    out.resize(out.size() - std::min<std::size_t>(padding, 2));
    return out;
}

}  // namespace device_utils
