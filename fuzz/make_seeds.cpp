// Writes the seed corpus of the reply fuzzers: for each command of each target, the replies an emulated
// scale gives to its requests, as chunks after the command's number (files "good_<command>").
// Run once from the repository's root after a change of the commands; the files are kept in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "areas/areas.h"
#include "reply_harness.h"
#include "scale_emulator.h"

namespace {

emu::bytes raw(const byte_buffer& b) {
    emu::bytes out;
    for (std::byte x : b) out.push_back(std::to_integer<std::uint8_t>(x));
    return out;
}
byte_buffer buffer(const emu::bytes& b) {
    byte_buffer out;
    for (auto x : b) out.push_back(static_cast<std::byte>(x));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    int failures = 0;
    for (const auto& t : fuzz::targets()) {
        if (!t.rows) continue;
        const auto rows = fuzz::rows_of(t);
        for (const command_row* each : rows) {
            const command_row& row = *each;
            emu::scale scale("127.0.0.1", 1, emu::scale_state{});
            device d;
            fuzz::prepare(d);
            std::string seed = fuzz::command_key_bytes(row.number);
            bool recording = false;
            dev_access::inject_replies(d, [&](const byte_buffer& opcode, const byte_buffer& frame) -> std::optional<byte_buffer> {
                const emu::bytes reply = scale.handle(true, raw(frame)).reply;
                if (recording && reply.size() >= 2 + opcode.size()) {
                    const std::size_t n = reply.size() - 2 - opcode.size();
                    seed.push_back(static_cast<char>(n & 0xFF));
                    seed.push_back(static_cast<char>(n >> 8));
                    seed.append(reply.begin() + static_cast<std::ptrdiff_t>(2 + opcode.size()), reply.end());
                }
                return buffer(reply);
            });
            const fixture::command_setup setup = fixture::setup_of(row.number);
            if (setup.scale) scale.with_state(setup.scale);
            for (const auto& [number, list] : setup.before) {
                fixture::apply(d, list);
                d.do_command(number);
            }
            fixture::apply(d, setup.in);
            recording = true;
            const int code = d.do_command(row.number);
            if (code != 0) {
                std::fprintf(stderr, "%s: %s answered %d\n", t.name, command_name(row.number), code);
                ++failures;
                continue;
            }
            std::filesystem::create_directories(root / t.name);
            std::ofstream(root / t.name / (std::string("good_") + command_name(row.number)), std::ios::binary) << seed;
        }
    }
    return failures ? 1 : 0;
}
