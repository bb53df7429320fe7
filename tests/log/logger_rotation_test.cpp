#include "log/logger.h"

#include "log_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace log_test;

constexpr std::uintmax_t rotation_size = 7340032;

std::string rotated_name(int n) {
    char name[40];
    std::snprintf(name, sizeof name, "jni_tovalen_driver%02d.log", n);
    return name;
}

// Rotated files of earlier runs, oldest first, each of the given size (sparse, so cheap).
void leave_rotated_files(const TempHome& home, const std::vector<std::uintmax_t>& sizes) {
    fs::create_directories(home.rotated_dir());
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        const fs::path file = home.rotated_dir() / rotated_name(static_cast<int>(n));
        write_file(file, "[earlier]\n");
        fs::resize_file(file, sizes[n]);
        fs::last_write_time(file, now - std::chrono::hours(10 * static_cast<int>(sizes.size() - n)));
    }
}

// Logs a little more than one rotation's worth; returns the rotated folder as name -> size.
std::map<std::string, std::uintmax_t> log_past_one_rotation(const TempHome& home) {
    QuietStdout quiet;
    Logger::init_log("jni_");
    const std::string chunk(1000, 'r');  // a record shows at most a kilobyte of its text
    for (std::uintmax_t written = 0; written < rotation_size + rotation_size / 8; written += chunk.size()) {
        Logger::i(chunk);
    }
    std::map<std::string, std::uintmax_t> rotated;
    for (const auto& entry : fs::directory_iterator(home.rotated_dir())) {
        rotated[entry.path().filename().string()] = entry.file_size();
    }
    return rotated;
}

// Rotated files left by earlier runs -> the number the next rotated file gets.
class LogRotationNumbering : public testing::TestWithParam<int> {};

TEST_P(LogRotationNumbering, RotatedFileGoesToTheOldFolderWithTheNextNumber) {
    const int earlier = GetParam();
#ifndef _WIN32
    ::umask(0);
#endif
    TempHome home;
    leave_rotated_files(home, std::vector<std::uintmax_t>(static_cast<std::size_t>(earlier), 10));
    const auto rotated = log_past_one_rotation(home);

    ASSERT_EQ(rotated.size(), static_cast<std::size_t>(earlier) + 1) << "one rotation expected";
    const std::string name = rotated_name(earlier);
    ASSERT_EQ(rotated.count(name), 1u) << rotated.rbegin()->first;
    const std::uintmax_t size = rotated.at(name);
    EXPECT_LE(size, rotation_size);
    EXPECT_GT(size, rotation_size - 100 * 1024);

    const std::string first_line = split_lines(read_file(home.rotated_dir() / name)).front();
    EXPECT_TRUE(parse_line(first_line, console_gap)) << first_line.substr(0, 100);

    // Logging goes on in a fresh active file, which is owner-only as well.
    EXPECT_LT(fs::file_size(home.active_file()), rotation_size / 4);
    if (platform::posix_modes) {
        EXPECT_EQ(mode_of(home.active_file()), 0600u);
        EXPECT_EQ(mode_of(home.rotated_dir() / name), 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(EarlierFiles, LogRotationNumbering, testing::Values(0, 2));

TEST(LogRotation, KeepsAtMostFiveRotatedFiles) {
    TempHome home;
    leave_rotated_files(home, {10, 10, 10, 10, 10});
    const auto rotated = log_past_one_rotation(home);

    std::vector<std::string> names;
    for (const auto& [name, size] : rotated) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{rotated_name(1), rotated_name(2), rotated_name(3), rotated_name(4),
                                               rotated_name(5)}));
}

TEST(LogRotation, KeepsRotatedFilesUnderTheTotalSize) {
    TempHome home;
    // 30 MiB left behind; the new 7 MiB file takes the total past 35 MiB, so the oldest goes.
    leave_rotated_files(home, {10 << 20, 10 << 20, 10 << 20});
    const auto rotated = log_past_one_rotation(home);

    std::uintmax_t total = 0;
    std::vector<std::string> names;
    for (const auto& [name, size] : rotated) {
        names.push_back(name);
        total += size;
    }
    EXPECT_EQ(names, (std::vector<std::string>{rotated_name(1), rotated_name(2), rotated_name(3)}));
    EXPECT_LE(total, 36700160u);
}

}  // namespace
