#include <core/DropOldestQueue.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using korvanta::kcl::DropOldestQueue;

namespace {

// Records handled items; can hold the handler on its next item until
// released, so a test keeps the worker busy while it pushes.
class HeldHandler
{
public:
    void holdNext()
    {
        std::lock_guard<std::mutex> guard(lock_);
        holdPending_ = true;
    }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return held_; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        holdPending_ = false;
        held_ = false;
        changed_.notify_all();
    }

    void handle(int item)
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (holdPending_) {
            holdPending_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
        }
        handled_.push_back(item);
    }

    std::vector<int> handled()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return handled_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holdPending_ = false;
    bool held_ = false;
    std::vector<int> handled_;
};

std::unique_ptr<DropOldestQueue<int>> makeQueue(HeldHandler& handler, std::size_t capacity)
{
    return std::make_unique<DropOldestQueue<int>>(capacity,
                                                  [&handler](int&& item) { handler.handle(item); });
}

} // namespace

// While the worker is held on item 0, the queue keeps only the newest
// capacity items; every one kept is handled, in order.
TEST(DropOldestQueueTest, FullQueueKeepsTheNewestItems)
{
    struct Case
    {
        std::size_t capacity;
        int pushed;
        std::vector<int> handled;
        std::size_t dropped;
    };
    const Case cases[] = {
        {0, 5, {0, 5}, 4}, // 0 is taken as 1
        {1, 5, {0, 5}, 4},
        {3, 10, {0, 8, 9, 10}, 7},
        {8, 4, {0, 1, 2, 3, 4}, 0}, // never full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        HeldHandler handler;
        handler.holdNext();
        std::size_t dropped = 0;
        {
            auto queue = makeQueue(handler, c.capacity);
            EXPECT_EQ(queue->capacity(), c.capacity == 0 ? 1u : c.capacity);
            queue->push(0);
            handler.waitUntilHeld();
            for (int i = 1; i <= c.pushed; ++i) {
                dropped += queue->push(i);
            }
            handler.release();
        }
        EXPECT_EQ(handler.handled(), c.handled);
        EXPECT_EQ(dropped, c.dropped);
    }
}

// drain() returns only after the worker's batch and everything queued before
// the call are handled, in push order.
TEST(DropOldestQueueTest, DrainWaitsForTheWorkersBatchAndKeepsOrder)
{
    HeldHandler handler;
    handler.holdNext();
    auto queue = makeQueue(handler, 16);
    queue->push(0);
    handler.waitUntilHeld();
    for (int i = 1; i <= 5; ++i) {
        queue->push(i);
    }
    std::thread drainer([&queue] { queue->drain(); });
    handler.release();
    drainer.join();
    EXPECT_EQ(handler.handled(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // The worker keeps running after a drain.
    queue->push(6);
    queue->drain();
    EXPECT_EQ(handler.handled().back(), 6);
}

TEST(DropOldestQueueTest, ItemsPushedFromManyThreadsAreHandledOnceEach)
{
    HeldHandler handler;
    constexpr int threads = 4;
    constexpr int perThread = 500;
    {
        auto queue = makeQueue(handler, threads * perThread);
        std::vector<std::thread> producers;
        for (int t = 0; t < threads; ++t) {
            producers.emplace_back([&queue, t] {
                for (int i = 0; i < perThread; ++i) {
                    queue->push(t * perThread + i);
                }
            });
        }
        for (auto& producer : producers) {
            producer.join();
        }
    }
    std::vector<int> handled = handler.handled();
    ASSERT_EQ(handled.size(), static_cast<std::size_t>(threads * perThread));
    // Each producer's own items keep their order.
    std::vector<int> last(threads, -1);
    for (int item : handled) {
        const int producer = item / perThread;
        EXPECT_GT(item, last[producer]);
        last[producer] = item;
    }
}

// stop() ends the worker and handles what was left; later items wait for the
// next drain() and are not lost.
TEST(DropOldestQueueTest, StopHandlesTheRestAndLaterItemsWaitForDrain)
{
    HeldHandler handler;
    handler.holdNext();
    auto queue = makeQueue(handler, 16);
    queue->push(1);
    handler.waitUntilHeld();
    queue->push(2);
    std::thread stopper([&queue] { queue->stop(); });
    handler.release();
    stopper.join();
    EXPECT_EQ(handler.handled(), (std::vector<int>{1, 2}));

    queue->push(3);
    EXPECT_EQ(handler.handled().size(), 2u);
    queue->drain();
    EXPECT_EQ(handler.handled(), (std::vector<int>{1, 2, 3}));
    queue->push(4);
    queue.reset();
    EXPECT_EQ(handler.handled(), (std::vector<int>{1, 2, 3, 4}));
}
