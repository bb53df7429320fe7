#pragma once
// The one way the library changes the process-wide locale (the C runtime's and the standard streams').
// Device construction and changeLocale may run on several Java threads at once: the changes are
// serialized, and a name that setlocale returns is copied before anyone else can change it.

#include <string>

namespace device_utils {

// Sets both locales to `name`; a name the system refuses changes neither and throws std::runtime_error.
void set_process_locale(const std::string& name);
// Holds the lock of those changes across fork. Code that changes the locale while it holds a lock of its
// own calls this before it registers its own fork handlers, so that its lock is taken first.
void keep_locale_usable_over_fork();

}  // namespace device_utils
