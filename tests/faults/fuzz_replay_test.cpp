// Every input of the fuzzers' seed corpus and every crash they found, replayed through the same harness:
// a crash found once stays a test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/logger.h"
#include "reply_harness.h"

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, CorpusAndFoundCrashesEndWithACode) {
    const fuzz::target* t = fuzz::find_target(GetParam());
    ASSERT_NE(t, nullptr);
    const std::filesystem::path root(PONDERLINK_FUZZ_DIR);
    std::size_t replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto dir = root / kind / GetParam();
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().string());
            const auto data = read_file(entry.path());
            const fuzz::outcome out = fuzz::run_one(*t, data.data(), data.size());
            // A result code or a status byte; never a crash, a hang or an unknown value.
            EXPECT_GE(out.code, -1000);
            EXPECT_LE(out.code, 255);
            // The seeds pick commands whose inputs are valid: each one reaches the scale.
            // A seed is an emulated scale's good replies to the command: through the harness it succeeds.
            if (std::string(kind) == "corpus" && t->rows) {
                // A seed names its command by number: one that names no row of its target went stale.
                ASSERT_GE(data.size(), fuzz::command_key_size);
                const command_row* row = fuzz::row_for(*t, data.data(), data.size());
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(row->number, fuzz::command_key(data.data()));
                EXPECT_EQ(entry.path().filename().string(), std::string("good_") + command_name(row->number));
                EXPECT_GT(out.exchanges, 0);
                EXPECT_EQ(out.code, 0);
            }
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no seed corpus for " << GetParam();
}

std::vector<std::string> target_names() {
    std::vector<std::string> out;
    for (const auto& t : fuzz::targets()) out.push_back(t.name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(target_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
