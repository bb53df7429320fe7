#pragma once
// Small helpers shared by the utils tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/types.h"

// A byte buffer written as it appears in a hex dump.
inline byte_buffer bytes(std::initializer_list<int> values) {
    byte_buffer out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// The message of the E that f throws; a test failure when f throws nothing.
template <typename E, typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}
