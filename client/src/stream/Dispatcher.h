#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QFuture>

#include <atomic>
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
// it began is counted (shedCount).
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

    // Whether one more task can start without the backlog passing
    // maxPendingTasks (which would cancel the unfinished ones).
    bool hasRoom();

private:
    // Outlives the dispatcher in every task's closure: a task that the pool
    // starts after stop() finds stopped set and returns without running.
    struct TaskState
    {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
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

    std::atomic<bool> enabled_{true};
    std::atomic<std::uint64_t> shed_{0};
    std::list<Pending> futures_;
    mutable std::mutex futuresMutex_;
    std::shared_ptr<TaskState> tasks_ = std::make_shared<TaskState>();
};

} // namespace tavrix_pipeline
