// The process-wide locale that every driver object sets at birth: "C" on Linux, ".UTF8" on Windows.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <string>

#include "support/driver_fixture.h"

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(ProcessLocale, SetByEveryDriverObject) {
    fixture::init_logging();
    std::setlocale(LC_ALL, "");  // whatever the environment says, the driver object overrides it
    device d;
    const char* now = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(now, nullptr);
#ifdef _WIN32
    EXPECT_NE(lower(now).find("utf8"), std::string::npos) << now;
#else
    EXPECT_EQ(std::string(now), "C");
#endif
}

}  // namespace
