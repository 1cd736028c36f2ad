#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace korvanta {
namespace kcl {

/// Bounded queue with a worker thread of its own that hands every item, in
/// the order pushed, to a handler. A producer pays for one queue insertion,
/// never for the handling. When the queue is full the oldest waiting item
/// gives way to the new one: the newest items are the ones worth keeping
/// (log lines, frames, results), and a slow consumer never blocks a producer.
///
/// Thread rules: push() may be called from any number of threads. The handler
/// runs on the worker thread, or on the thread calling drain() or stop(), but
/// never on two threads at once, and always in push order. The handler must
/// not throw (an exception leaving it on the worker thread ends the process)
/// and must not call back into its own queue.
///
/// Header-only so that libraries below the core can compile it in.
template <typename T>
class DropOldestQueue
{
public:
    using Handler = std::function<void(T&&)>;

    /// A capacity of 0 is taken as 1. The worker starts at once: the handler
    /// and whatever it uses must be ready.
    DropOldestQueue(std::size_t capacity, Handler handler)
        : capacity_(capacity == 0 ? 1 : capacity), handler_(std::move(handler))
    {
        // Started last: the worker uses every other member.
        worker_ = std::thread(&DropOldestQueue::work, this);
    }

    /// Stops the worker and handles every item still queued before returning.
    ~DropOldestQueue() { stop(); }

    DropOldestQueue(const DropOldestQueue&) = delete;
    DropOldestQueue& operator=(const DropOldestQueue&) = delete;

    std::size_t capacity() const { return capacity_; }

    /// Queues the item, dropping the oldest waiting ones while the queue is
    /// full. Returns the number of items dropped.
    std::size_t push(T item)
    {
        std::size_t dropped = 0;
        bool wake = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            while (queue_.size() >= capacity_) {
                queue_.pop_front();
                ++dropped;
            }
            queue_.push_back(std::move(item));
            wake = workerWaiting_;
        }
        // A busy worker looks at the queue again before it waits: only a
        // waiting one needs the (system call) wake-up.
        if (wake) {
            wakeUp_.notify_one();
        }
        return dropped;
    }

    /// Handles every item queued so far on the calling thread, after the
    /// batch the worker may be handling, before returning. The worker keeps
    /// running.
    void drain()
    {
        std::lock_guard<std::mutex> handleGuard(handleLock_);
        std::deque<T> pending;
        {
            std::lock_guard<std::mutex> guard(lock_);
            pending.swap(queue_);
        }
        handleAll(pending);
    }

    /// Ends the worker once its current batch is handled, then handles what
    /// is left on the calling thread. Items pushed afterwards wait for the
    /// next drain() or stop() (the destructor calls stop()).
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wakeUp_.notify_one();
        if (worker_.joinable()) {
            worker_.join();
        }
        drain();
    }

private:
    void work()
    {
        std::deque<T> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock_);
                workerWaiting_ = true;
                wakeUp_.wait(guard, [this] { return !queue_.empty() || stopping_; });
                workerWaiting_ = false;
                if (stopping_) {
                    return;
                }
            }
            // Everything queued is taken at once, so producers meet the worker
            // on the queue lock once per batch, not once per item. The batch is
            // handled under handleLock_, so drain() never handles a later item
            // before it.
            std::lock_guard<std::mutex> handleGuard(handleLock_);
            {
                std::lock_guard<std::mutex> guard(lock_);
                batch.swap(queue_);
            }
            handleAll(batch);
        }
    }

    void handleAll(std::deque<T>& items)
    {
        for (T& item : items) {
            handler_(std::move(item));
        }
        items.clear();
    }

    const std::size_t capacity_;
    const Handler handler_;
    std::deque<T> queue_;
    bool stopping_ = false;
    // Whether the worker waits on wakeUp_; guarded by lock_.
    bool workerWaiting_ = false;
    // Guards the queue and the flags; held only for queue operations, never
    // while handling.
    std::mutex lock_;
    // Serialises the handling (worker, drain, stop), so items are handled in
    // queue order. Taken before lock_, never after.
    std::mutex handleLock_;
    std::condition_variable wakeUp_;
    std::thread worker_;
};

} // namespace kcl
} // namespace korvanta
