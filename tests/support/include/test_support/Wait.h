#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace korvanta {
namespace test_support {

/// Polls `condition` every `period` until it holds or `timeout` passes;
/// returns its last value. For state that another thread changes without a
/// signal a test could wait on. The default limit only ends a failing wait:
/// it is generous, since a sanitizer build on a loaded machine can take
/// seconds for what takes milliseconds otherwise.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(30000),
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

/// Connects a command client to a server the test has just started, trying
/// again as the application's connection monitor does. One attempt gives up
/// after the client's own budget of about a second, which the first
/// connection can exceed on a loaded machine (a sanitizer build among
/// parallel builds); the test needs the connection, not that budget. True
/// once connected, false when `timeout` passed first.
template <class Client>
bool connectWhenUp(Client& client, const std::string& target,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(60000))
{
    return waitUntil([&client, &target] { return client.tryConnectToServer(target); }, timeout);
}

} // namespace test_support
} // namespace korvanta
