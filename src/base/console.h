#pragma once
// Where the layers below the log print a line for standard output: in one write of its own until the
// log takes over, then through the log's console batch, in order with its records (a direct print
// could land inside a batch's line).

#include <atomic>
#include <string>

#include "base/standard_output.h"

namespace console {

using writer = void (*)(const std::string&);

inline std::atomic<writer>& current() {
    static std::atomic<writer> taken_over{nullptr};
    return taken_over;
}

inline void print(const std::string& text) {
    if (const writer w = current().load(std::memory_order_acquire))
        w(text);
    else
        standard_output::write_whole(text);
}

}  // namespace console
