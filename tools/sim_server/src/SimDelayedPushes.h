#pragma once

#include "tavrix_service.pb.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace korvanta {
namespace tavrix {
namespace sim {

/// Pushes that leave after a delay, the way a slow device reports a change a
/// while after the request that made it. One thread, started with the first
/// push, sends them in due order.
///
/// Threads: schedule and stop from any thread; pushes run on the worker.
class SimDelayedPushes
{
public:
    using Push = std::function<void(const protobuf::PubSubResponse&)>;
    /// Asked when a push is due, without the pushes' lock: false drops it.
    using StillDue = std::function<bool()>;

    explicit SimDelayedPushes(Push push) : push_(std::move(push)) {}
    ~SimDelayedPushes() { stop(); }
    SimDelayedPushes(const SimDelayedPushes&) = delete;
    SimDelayedPushes& operator=(const SimDelayedPushes&) = delete;

    void schedule(std::chrono::milliseconds delay, const protobuf::PubSubResponse& response,
                  StillDue stillDue = StillDue());
    /// Drops what is still waiting and waits for the worker.
    void stop();
    /// Whether no push waits for its time or is being sent.
    bool idle() const;

private:
    void run(unsigned generation);

    struct Waiting
    {
        protobuf::PubSubResponse response;
        StillDue stillDue;
    };

    Push push_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Waiting> waiting_;
    bool sending_ = false;
    // A stop ends the worker of its generation; a later push starts another.
    unsigned generation_ = 0;
    std::thread worker_;
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
