#pragma once
// Emulated scales with the file commands' waits cut to a millisecond, a scratch folder per test,
// and short ways to reach the emulated scales' file systems.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/command_ids.h"
#include "core/command_table.h"
#include "services/files.h"
#include "services/services_fixture.h"

namespace files_fixture {

namespace fs = std::filesystem;

// The password "1234" as the frames carry it.
using fixture::pw_1234;

inline emu::bytes ascii(const std::string& s) { return emu::bytes(s.begin(), s.end()); }
inline emu::bytes pattern(std::size_t n, unsigned seed = 7) {
    emu::bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 31 + seed + (i >> 8)) & 0xFF);
    return out;
}
inline emu::bytes le(std::uint64_t v, int n) {
    emu::bytes out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}
inline emu::bytes cat(std::initializer_list<emu::bytes> parts) {
    emu::bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline emu::bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return emu::bytes(std::istreambuf_iterator<char>(in), {});
}
inline void write_file(const fs::path& p, const emu::bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class test : public services_fixture::test {
protected:
    void SetUp() override {
        services_fixture::test::SetUp();
        waits().poll = std::chrono::milliseconds(1);
        waits().listing = std::chrono::milliseconds(1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        scratch.emplace("ponderlink-files-");
        dir = scratch->path() / name;
        fs::create_directories(dir);
    }
    void TearDown() override { scratch.reset(); }

    // The device's own waits, reached the way a handler reaches them.
    services::file_waits& waits() {
        command_context context(*dev, *find_command(cmd::send_file));
        return context.area_state<services::file_waits>();
    }
    template <class F>
    auto files(std::size_t i, F&& f) {
        return emulator->at(i).with_state([&](emu::scale_state& s) { return f(s.files); });
    }
    // The data part of each request the scale received under one opcode.
    std::vector<emu::bytes> data_of(std::size_t i, const emu::bytes& opcode) {
        std::vector<emu::bytes> out;
        for (const auto& f : emulator->at(i).frames())
            if (f.opcode == opcode) out.push_back(f.data);
        return out;
    }
    void set_path(ParamType p, const fs::path& path) { set_bytes(p, fixture::bytes_of(path.u8string())); }
    std::map<std::string, int> results() { return dev->command_results(); }
    std::string ip(std::size_t i) { return emulator->at(i).address(); }

    std::optional<platform::temp_dir> scratch;  // removed with the fixture, also when the test failed
    fs::path dir;
};

}  // namespace files_fixture
