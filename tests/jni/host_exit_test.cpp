// A host that exits with a driver object still alive: the library's clean-up at exit logs after the
// exiting thread's own objects are gone, and must neither touch freed memory nor write a broken line.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/platform.h"

namespace {

#if !defined(_WIN32) && defined(PONDERLINK_EXITING_HOST)

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct record {
    std::string severity;
    std::string thread;
    std::string message;
};

// Every line of `text` as a record "[time][severity][thread]:  message"; a line of another shape fails the test.
std::vector<record> records_of(const std::string& text, const std::string& where) {
    static const std::regex shape(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\]\[(trace|debug|info|warning|error)\]\[(0x[0-9a-f]+)\]:  (.*))");
    std::vector<record> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, shape))
            found.push_back({m[1], m[2], m[3]});
        else
            ADD_FAILURE() << where << ": not a well-formed record: " << testing::PrintToString(line);
    }
    return found;
}

TEST(HostProcess, ExitWithAnObjectAliveWritesWellFormedRecords) {
    const platform::temp_dir home("pl_exit_");
    const fs::path out = home.path() / "stdout.txt";
    const fs::path err = home.path() / "stderr.txt";
    const pid_t pid = child_process::spawn({PONDERLINK_EXITING_HOST, PONDERLINK_SHIPPED_LIBRARY},
                                           {"HOME=" + home.path().string()}, out.string(), err.string());
    ASSERT_GT(pid, 0);
    const auto status = child_process::wait_for(pid, std::chrono::seconds(60));
    const std::string errors = read_all(err);
    EXPECT_TRUE(child_process::exited_with(status, 0)) << child_process::describe(status) << "\n" << errors;
    EXPECT_FALSE(child_process::has_sanitizer_report(errors)) << errors;

    const std::string console = read_all(out);
    const std::string file = read_all(platform::log_dir_under(home.path()) / "jni_tovalen_driver.log");
    EXPECT_EQ(console.find('\0'), std::string::npos);
    EXPECT_EQ(file.find('\0'), std::string::npos);
    // The file holds records only; standard output also the library's own lines, which do not start with '['.
    const std::vector<record> in_file = records_of(file, "file");
    std::string console_records;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '[') console_records += line + "\n";
    const std::vector<record> on_console = records_of(console_records, "console");

    // The record of the clean-up at exit carries the id of the thread that created the object and exited.
    for (const auto* records : {&in_file, &on_console}) {
        std::string creator, at_exit;
        for (const record& r : *records) {
            if (r.message.rfind("Initialization of the driver kernel", 0) == 0) creator = r.thread;
            if (r.message == "~device") at_exit = r.thread;
        }
        EXPECT_FALSE(creator.empty()) << (records == &in_file ? file : console);
        EXPECT_EQ(at_exit, creator) << (records == &in_file ? file : console);
    }
}

#else

TEST(HostProcess, ExitWithAnObjectAliveWritesWellFormedRecords) {
    GTEST_SKIP() << "the host program runs on Linux only (it loads the library with dlopen and is started with posix_spawn)";
}

#endif

}  // namespace
