/*
 * Takes the current calendar time, converts it to local broken-down time with the platform's
 * reentrant call while holding the shared local_time lock, and formats it through strftime.
 */
#include "utils/local_time.h"

#include <mutex>

#include "base/local_time_lock.h"

namespace device_utils {

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    const std::lock_guard<std::mutex> guard(local_time::lock());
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
    // A result longer than 63 characters makes strftime return 0, so the text comes back empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &t);
    return std::string(text, n);
}

}  // namespace device_utils
