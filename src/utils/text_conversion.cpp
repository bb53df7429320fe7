// UTF-8 <-> wide text, the operating system's error texts and the ANSI conversion.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include <utf8.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/console.h"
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

}  // namespace

std::wstring wstr(const std::string& utf8) {
    std::wstring out;
    auto it = utf8.begin();
    // A lone mark (exactly three bytes) is kept as text: it decodes to U+FEFF.
    if (utf8.size() > 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) it += 3;
    try {
        while (it != utf8.end()) append_wide(out, utf8::next(it, utf8.end()));
    } catch (const utf8::exception& e) {
        console::print(std::string("wstr err: ") + e.what() + "\n");
    }
    return out;
}

std::string str(const std::wstring& wide) {
    std::string out;
    try {
        for (std::size_t i = 0; i < wide.size(); ++i) utf8::append(wide_code_point(wide, i), std::back_inserter(out));
    } catch (const utf8::exception& e) {
        console::print(std::string("str error: ") + e.what() + "\n");
    }
    return out;
}

bool is_utf8_text(const byte_buffer& bytes) {
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    const char* end = begin + bytes.size();
    return std::find(begin, end, '\0') == end && utf8::is_valid(begin, end);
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

void replace(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    // Resume after the inserted text, so that a replacement containing `from` is not replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace device_utils
