#pragma once

#include <thread>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Joins `thread`, or detaches it when it is the calling thread: a callback
/// may shut down or destroy the object that runs it. The thread's own
/// function keeps what it still needs alive by shared pointers.
inline void joinOrDetach(std::thread& thread)
{
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
