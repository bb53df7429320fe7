#pragma once
// The computer's local clock, for default dates and times and the names of received files.

#include <ctime>
#include <string>

namespace device_utils {

std::tm local_now();
// The local time now through strftime's `format`.
std::string local_time_text(const char* format);

}  // namespace device_utils
