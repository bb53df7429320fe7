#pragma once
// What every test area shares: a text check, a request frame written out by hand, a bounded wait.
// Nothing here uses the library, so the emulator's and the transport's tests include it too.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether `word` stands in `text` with no letter or digit right before or after it: a short secret of
// digits is then not found by chance inside a longer number (a port, a count, an address), while a
// secret written out (": 4321", "=4321,") still is.
inline bool holds_word(const std::string& text, const std::string& word) {
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool open_before = at == 0 || !alnum(text[at - 1]);
        const bool open_after = at + word.size() >= text.size() || !alnum(text[at + word.size()]);
        if (open_before && open_after) return true;
    }
    return false;
}

// The administrator password "1234" as its four Windows-1251 bytes.
inline const std::vector<std::uint8_t> pw_1234 = {0x31, 0x32, 0x33, 0x34};

// A request frame as the scales' layout gives it, independent of the library's builder: STX, LEN
// (0xFF when what follows is longer than 254 bytes), the opcode, then the rest (password and data).
inline std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& opcode, const std::vector<std::uint8_t>& rest) {
    const std::size_t len = opcode.size() + rest.size();
    std::vector<std::uint8_t> f = {0x02, static_cast<std::uint8_t>(len <= 254 ? len : 0xFF)};
    f.insert(f.end(), opcode.begin(), opcode.end());
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

// The password "1234", then `data`: the rest of a request that takes a password.
inline std::vector<std::uint8_t> with_pw(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = pw_1234;
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A frame whose first bytes are its opcode.
inline std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& opcode_and_rest) { return frame({}, opcode_and_rest); }

// Polls `done` every few milliseconds until it holds or `bound` has passed; its last answer.
template <class F>
bool wait_until(F&& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace fixture
