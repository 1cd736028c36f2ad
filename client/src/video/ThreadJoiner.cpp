/*
 * Takes over threads through a queue: adopt appends under the mutex and wakes the worker, which
 * joins them in order.
 */
#include "video/ThreadJoiner.h"

namespace korvanta::video {

ThreadJoiner& ThreadJoiner::instance()
{
    static ThreadJoiner joiner;
    return joiner;
}

// The worker starts at once and uses the other members, so worker_ has to stay the last one
// declared.
ThreadJoiner::ThreadJoiner() : worker_([this] { run(); }) {}

ThreadJoiner::~ThreadJoiner()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitting_ = true;
    }
    pending_.notify_one();
    worker_.join();
}

void ThreadJoiner::adopt(std::thread thread)
{
    if (!thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.push_back(std::move(thread));
        ++outstanding_;
    }
    pending_.notify_one();
}

bool ThreadJoiner::waitUntilJoined(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return joined_.wait_for(lock, timeout, [this] { return outstanding_ == 0; });
}

void ThreadJoiner::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        pending_.wait(lock, [this] { return quitting_ || !threads_.empty(); });
        // Quitting alone does not end the loop: threads still queued are joined first.
        if (threads_.empty()) {
            return; // quitting, with nothing left to join
        }
        std::thread next = std::move(threads_.front());
        threads_.pop_front();
        // Unlocked during the join, which may take long, so that adopt does not block its caller.
        lock.unlock();
        next.join();
        lock.lock();
        if (--outstanding_ == 0) {
            joined_.notify_all();
        }
    }
}

} // namespace korvanta::video
