#pragma once

#include <grpcpp/client_context.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Cancels a client context when a timeout passes before the watchdog is
/// destroyed: a deadline for one phase of a stream whose call as a whole
/// must not have one.
class ContextWatchdog
{
public:
    ContextWatchdog(grpc::ClientContext& context, std::chrono::milliseconds timeout);
    ~ContextWatchdog();
    ContextWatchdog(const ContextWatchdog&) = delete;
    ContextWatchdog& operator=(const ContextWatchdog&) = delete;

    /// Stops the watchdog; returns whether it had already cancelled the context.
    bool disarm();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
