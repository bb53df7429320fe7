#include "utils/local_time.h"

namespace device_utils {

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

std::string local_time_text(const char* format) {
    const std::tm t = local_now();
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &t);
    return std::string(text, n);
}

}  // namespace device_utils
