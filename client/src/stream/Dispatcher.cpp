/*
 * Starts tasks on the global pool and keeps two records of them: a list of handles, through which
 * they can be cancelled, and shared counters, on which the waits rely. A per-task flag settles the
 * race between a starting task and a cancel, so each task leaves the unfinished count once. Where
 * both mutexes are needed, futuresMutex_ is taken before the counters' mutex; tasks take only the
 * latter.
 */
#include "stream/Dispatcher.h"

#include <logging_manager/LoggingManager.h>

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrix_pipeline {

std::atomic<int> Dispatcher::maxPendingTasks{1};

Dispatcher::Dispatcher()
{
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("Dispatcher"));
    const int ideal = QThread::idealThreadCount();
    // With 8 threads the cap is 6, with 3 it is 1, and with 2 it stays 2.
    maxPendingTasks.store(ideal > 2 ? ideal - 2 : ideal);
}

Dispatcher::~Dispatcher() { stop(); }

int Dispatcher::cap()
{
    const int cap = maxPendingTasks.load();
    return cap < 0 ? 0 : cap;
}

void Dispatcher::cancelled(Pending& pending, std::uint64_t& shed)
{
    // This alone need not keep the function from running; the claimed flag decides that.
    pending.future.cancel();
    // Claimed here first: the task never runs, and it is no longer unfinished.
    if (!pending.claimed->exchange(true)) {
        ++shed;
        std::lock_guard<std::mutex> guard(tasks_->mutex);
        --tasks_->unfinished;
        tasks_->changed.notify_all();
    }
}

void Dispatcher::schedule(std::function<void()> task)
{
    if (!enabled_.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(futuresMutex_);
    // Without this, handles of finished tasks would pile up until the next cancel.
    futures_.remove_if([](const Pending& pending) { return pending.future.isFinished(); });

    const int cap = Dispatcher::cap();
    int unfinished = 0;
    {
        std::lock_guard<std::mutex> guard(tasks_->mutex);
        unfinished = tasks_->unfinished;
    }
    // With a cap of 6, a seventh task still starts; 7 unfinished ones trigger the cancel. Running
    // tasks stay in the count until they end.
    if (unfinished > cap) {
        std::uint64_t shed = 0;
        for (Pending& pending : futures_) {
            cancelled(pending, shed);
        }
        futures_.clear();
        shed_.fetch_add(shed);
        logger.debugStream() << (cap + 1)
                             << "pointcloud read tasks cancelled due to pipeline stalled";
    }

    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) {
        return;
    }
    // The closure holds the state itself, not the dispatcher, so a late start can still read
    // stopped.
    std::shared_ptr<TaskState> state = tasks_;
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        // Counted before the pool gets the task, as it may end before run returns.
        ++state->unfinished;
    }
    QFuture<void> future = QtConcurrent::run(pool, [state, claimed, task = std::move(task)]() {
        if (claimed->exchange(true)) {
            return; // cancelled before it began: counted by the canceller
        }
        {
            std::lock_guard<std::mutex> guard(state->mutex);
            // Tested under the same mutex that raises running: once stop has seen running at 0, no
            // task can begin.
            if (state->stopped) {
                --state->unfinished;
                state->changed.notify_all();
                return;
            }
            ++state->running;
        }
        try {
            task();
        } catch (...) {
        }
        std::lock_guard<std::mutex> guard(state->mutex);
        --state->running;
        --state->unfinished;
        state->changed.notify_all();
    });
    futures_.push_back(Pending{std::move(future), std::move(claimed)});
}

void Dispatcher::forgetTasks()
{
    std::lock_guard<std::mutex> lock(futuresMutex_);
    // The tasks still count against the cap, but schedule can no longer cancel them.
    futures_.clear();
}

void Dispatcher::stop()
{
    enabled_.store(false);
    {
        std::lock_guard<std::mutex> guard(tasks_->mutex);
        tasks_->stopped = true;
        tasks_->changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(futuresMutex_);
        std::uint64_t ignored = 0;
        for (Pending& pending : futures_) {
            cancelled(pending, ignored);
        }
        futures_.clear();
    }
    std::unique_lock<std::mutex> guard(tasks_->mutex);
    // Waits without futuresMutex_ held. A task that calls stop on its own dispatcher would wait
    // for itself.
    tasks_->changed.wait(guard, [this] { return tasks_->running == 0; });
}

std::size_t Dispatcher::pendingHandles() const
{
    std::lock_guard<std::mutex> lock(futuresMutex_);
    return futures_.size();
}

bool Dispatcher::waitForRoom(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(tasks_->mutex);
    tasks_->changed.wait_for(guard, limit,
                             [this] { return tasks_->stopped || tasks_->unfinished < cap(); });
    // The wait also ends on stop, so the condition is tested again. Room is not reserved for the
    // caller.
    return !tasks_->stopped && tasks_->unfinished < cap();
}

void Dispatcher::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(tasks_->mutex);
    tasks_->changed.wait(guard, [this] { return tasks_->unfinished == 0; });
}

} // namespace tavrix_pipeline
