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
    maxPendingTasks.store(ideal > 2 ? ideal - 2 : ideal);
}

Dispatcher::~Dispatcher() { stop(); }

void Dispatcher::schedule(std::function<void()> task)
{
    if (!enabled_.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(futuresMutex_);
    futures_.remove_if([](const Pending& pending) { return pending.future.isFinished(); });

    const int cap = maxPendingTasks.load();
    if (futures_.size() > static_cast<std::size_t>(cap < 0 ? 0 : cap)) {
        std::uint64_t shed = 0;
        for (Pending& pending : futures_) {
            pending.future.cancel();
            shed += !pending.claimed->exchange(true);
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
    std::shared_ptr<TaskState> state = tasks_;
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    QFuture<void> future = QtConcurrent::run(pool, [state, claimed, task = std::move(task)]() {
        if (claimed->exchange(true)) {
            return; // cancelled before it began
        }
        {
            std::lock_guard<std::mutex> guard(state->mutex);
            if (state->stopped) {
                return;
            }
            ++state->running;
        }
        try {
            task();
        } catch (...) {
        }
        std::lock_guard<std::mutex> guard(state->mutex);
        if (--state->running == 0) {
            state->idle.notify_all();
        }
    });
    futures_.push_back(Pending{std::move(future), std::move(claimed)});
}

void Dispatcher::forgetTasks()
{
    std::lock_guard<std::mutex> lock(futuresMutex_);
    futures_.clear();
}

void Dispatcher::stop()
{
    enabled_.store(false);
    {
        std::lock_guard<std::mutex> guard(tasks_->mutex);
        tasks_->stopped = true;
    }
    {
        std::lock_guard<std::mutex> lock(futuresMutex_);
        for (Pending& pending : futures_) {
            pending.future.cancel();
            pending.claimed->store(true);
        }
        futures_.clear();
    }
    std::unique_lock<std::mutex> guard(tasks_->mutex);
    tasks_->idle.wait(guard, [this] { return tasks_->running == 0; });
}

std::size_t Dispatcher::pendingHandles() const
{
    std::lock_guard<std::mutex> lock(futuresMutex_);
    return futures_.size();
}

bool Dispatcher::hasRoom()
{
    std::lock_guard<std::mutex> lock(futuresMutex_);
    futures_.remove_if([](const Pending& pending) { return pending.future.isFinished(); });
    const int cap = maxPendingTasks.load();
    return futures_.size() < static_cast<std::size_t>(cap < 0 ? 0 : cap);
}

} // namespace tavrix_pipeline
