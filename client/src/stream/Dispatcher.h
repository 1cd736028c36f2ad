#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QFuture>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tavrix_pipeline {

// Runs the decode tasks of one converter on Qt's global thread pool and keeps
// the backlog bounded: when more than maxPendingTasks started tasks are
// unfinished, all of them are cancelled before the next one starts (tasks that
// have not begun never run; running ones finish). Each task cancelled before
// it began is counted (shedCount). A caller that would rather not lose a task
// waits for room first (waitForRoom).
//
// schedule runs on the data thread; forgetTasks may run on another thread
// (the GUI thread) at the same time. The destructor waits until no task that
// it started is running, including tasks forgotten or cancelled before, so no
// task outlives what it works on.
class Dispatcher : public LoggedComponent
{
public:
    // Shared by every dispatcher; each constructor sets it from the machine's
    // ideal thread count (less 2 when that is above 2). Read on every schedule.
    static std::atomic<int> maxPendingTasks;

    Dispatcher();
    ~Dispatcher() override;

    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Starts task on the global pool; dropped once the dispatcher is stopping.
    // task must not throw: an escaping exception is swallowed.
    void schedule(std::function<void()> task);

    // Drops the handles of the started tasks without cancelling them: they
    // still run. The destructor still waits for them.
    void forgetTasks();

    // Drops further tasks, cancels the unstarted ones and waits for the
    // running ones. Called by the destructor; may be called before it.
    void stop();

    // Tasks cancelled before they ran, because decoding fell behind.
    std::uint64_t shedCount() const { return shed_.load(); }

    // Handles of started tasks not yet seen finished.
    std::size_t pendingHandles() const;

    // Waits until one more task can start without the backlog passing
    // maxPendingTasks (which would cancel the unfinished ones), at most limit:
    // true when there is room, false when no task ended in time (decoding
    // stalled) or the dispatcher stopped.
    bool waitForRoom(std::chrono::milliseconds limit);

    // Waits until every task started here has ended: run, or cancelled before
    // it ran. Not on a pool thread that runs one of them.
    void waitUntilIdle();

private:
    // Outlives the dispatcher in every task's closure: a task that the pool
    // starts after stop() finds stopped set and returns without running.
    struct TaskState
    {
        std::mutex mutex;
        // Signalled when a task ends or is cancelled, and on stop.
        std::condition_variable changed;
        int running = 0;
        // Started and not yet ended nor cancelled before it ran, forgotten
        // ones included: what the backlog's cap counts.
        int unfinished = 0;
        bool stopped = false;
    };

    // A started task and whether it has been claimed: by the task when it
    // begins, or by a cancel before that. The one that claims first decides
    // whether the task runs, so every cancelled task is counted exactly.
    struct Pending
    {
        QFuture<void> future;
        std::shared_ptr<std::atomic<bool>> claimed;
    };

    // The cap in force (maxPendingTasks, never below 0).
    static int cap();
    // Cancels a started task; one that had not begun is counted in shed.
    void cancelled(Pending& pending, std::uint64_t& shed);

    std::atomic<bool> enabled_{true};
    std::atomic<std::uint64_t> shed_{0};
    std::list<Pending> futures_;
    mutable std::mutex futuresMutex_;
    std::shared_ptr<TaskState> tasks_ = std::make_shared<TaskState>();
};

} // namespace tavrix_pipeline
