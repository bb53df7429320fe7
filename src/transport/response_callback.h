#pragma once

#include <functional>
#include <string>

#include "core/types.h"

// Receives one reply (TCP size prefix removed) and the scale's dotted-decimal address.
// Called at most once per exchange, never after an error or a time-out.
using response_callback = std::function<void(const byte_buffer& reply, const std::string& address)>;
