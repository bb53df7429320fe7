#pragma once
// Waiting for an event another thread brings about, always with a bound.

#include <chrono>
#include <thread>

// Polls `done` every few milliseconds until it holds or `bound` has passed; its last answer.
template <class F>
bool wait_until(F&& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
