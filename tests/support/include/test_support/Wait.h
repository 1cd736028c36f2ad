#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvanta {
namespace test_support {

/// Polls `condition` every `period` until it holds or `timeout` passes;
/// returns its last value. For state that another thread changes without a
/// signal a test could wait on.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                      std::chrono::milliseconds period = std::chrono::milliseconds(2))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return condition();
        }
        std::this_thread::sleep_for(period);
    }
    return true;
}

} // namespace test_support
} // namespace korvanta
