#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/types.h"

// Receives one reply (TCP size prefix removed) and the scale's dotted-decimal address.
// Called at most once per exchange, never after an error or a time-out.
using response_callback = std::function<void(const byte_buffer& reply, const std::string& address)>;

// Bytes of a request that must not reach the log in the clear (the scale password); printed as "** ".
struct log_mask {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t tail = 0;  // the last bytes of the request as well (a new password at the end of a payload)
};
