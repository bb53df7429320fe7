#pragma once
// One lock of the library's own around its calls into the C runtime's local time. The runtime's own lock
// is not released in a child of fork: the log's fork handlers hold this one, so that no thread of the
// library is inside the runtime's at a fork.

#include <mutex>

namespace local_time {

inline std::mutex& lock() {
    static std::mutex held;  // constant-initialised: no guard a fork could catch half taken
    return held;
}

}  // namespace local_time
