// The process-wide locale that every driver object sets at birth: "C" on Linux, ".UTF8" on Windows.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <string>

#include "support/driver_fixture.h"

namespace {

TEST(ProcessLocale, SetByEveryDriverObject) {
    fixture::init_logging();
    std::setlocale(LC_ALL, "");  // whatever the environment says, the driver object overrides it
    device d;
    const char* now = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(now, nullptr);
#ifdef _WIN32
    std::string name(now);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(name.find("utf8"), std::string::npos) << now;
#else
    EXPECT_EQ(std::string(now), "C");
#endif
}

}  // namespace
