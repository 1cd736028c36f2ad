/*
 * Keeps responses in a map ordered by due time until one worker thread hands them to push_.
 * schedule starts the worker when none is running, run sleeps until the earliest entry is due, and
 * stop ends it by raising generation_. All of them share their state under mutex_.
 */
#include "SimDelayedPushes.h"

namespace korvanta {
namespace tavrix {
namespace sim {

void SimDelayedPushes::schedule(std::chrono::milliseconds delay,
                                const protobuf::PubSubResponse& response, StillDue stillDue)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.emplace(std::chrono::steady_clock::now() + delay,
                     Waiting{response, std::move(stillDue)});
    if (!worker_.joinable()) {
        worker_ = std::thread(&SimDelayedPushes::run, this, generation_);
    }
    changed_.notify_all();
}

void SimDelayedPushes::stop()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        waiting_.clear();
        // The thread is moved out so that join can run without the lock, which run needs in order
        // to see the new generation and return.
        worker = std::move(worker_);
        changed_.notify_all();
    }
    if (worker.joinable()) {
        worker.join();
    }
}

bool SimDelayedPushes::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.empty() && !sending_;
}

void SimDelayedPushes::run(unsigned generation)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (generation == generation_) {
        if (waiting_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto due = waiting_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            // A notify ends this wait early; the loop then looks again, as the new push may be due
            // sooner.
            changed_.wait_until(lock, due);
            continue;
        }
        const Waiting next = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        sending_ = true;
        // Pushes write to the streams and the question may take the state's
        // lock; no lock of ours is held meanwhile.
        lock.unlock();
        if (!next.stillDue || next.stillDue()) {
            push_(next.response);
        }
        lock.lock();
        sending_ = false;
    }
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
