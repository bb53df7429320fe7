// Helpers of the file commands that touch no scale: waits, the backup flags, local folders and
// the names that come from a scale.

#include <algorithm>
#include <filesystem>
#include <thread>

#include "log/logger.h"
#include "services/files.h"

namespace services {

namespace fs = std::filesystem;

bool pause(command_context& c, std::chrono::milliseconds d) {
    // Short slices, so that the stop command never waits for a whole poll interval.
    constexpr std::chrono::milliseconds slice{20};
    const auto end = std::chrono::steady_clock::now() + d;
    while (!c.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, end - now));
    }
    return false;
}

std::uint8_t backup_flags(const byte_buffer& params) {
    std::uint8_t flags = 0;
    for (std::size_t k = 0; k < params.size() && k < 8; ++k)
        if (std::to_integer<unsigned>(params[k]) & 1u) flags = static_cast<std::uint8_t>(flags | (0x80u >> k));
    return flags;
}

std::vector<std::string> get_file_list(const std::string& folder) {
    Logger::e("get_file_list");
    std::vector<std::string> out;
    if (folder.empty()) return out;
    try {
        for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) out.push_back(entry.path().u8string());
    } catch (const std::exception& e) {
        Logger::e(std::string("get_file_list err:") + e.what());
    }
    return out;
}

namespace {

bool unsafe_char(unsigned char ch) {
    static const std::string forbidden = "/\\:*?\"<>|";
    return ch < 0x20 || ch == 0x7F || forbidden.find(static_cast<char>(ch)) != std::string::npos;
}

bool dot_name(const std::string& s) { return s.empty() || s == "." || s == ".."; }

}  // namespace

std::string safe_component(const std::string& text) {
    std::string out = text;
    std::replace_if(out.begin(), out.end(), [](char ch) { return unsafe_char(static_cast<unsigned char>(ch)); }, '_');
    return dot_name(out) ? "_" : out;
}

bool is_safe_component(const byte_buffer& name) {
    std::string text;
    for (std::byte b : name) text.push_back(static_cast<char>(b));
    return safe_component(text) == text;
}

}  // namespace services
