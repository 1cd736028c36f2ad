/*
 * Runs a thread that sleeps until the timeout passes or disarm() wakes it, and cancels the context
 * only in the first case.
 */
#include "ContextWatchdog.h"

namespace korvanta {
namespace tavrix {
namespace grpc_client {

ContextWatchdog::ContextWatchdog(grpc::ClientContext& context, std::chrono::milliseconds timeout)
{
    thread_ = std::thread([this, &context, timeout] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate catches a disarm that came before the wait began and ignores spurious
        // wake-ups.
        if (!wake_.wait_for(lock, timeout, [this] { return disarmed_; })) {
            fired_ = true;
            context.TryCancel();
        }
    });
}

ContextWatchdog::~ContextWatchdog() { disarm(); }

bool ContextWatchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
