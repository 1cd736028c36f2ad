#include "sim_stream/SimStreamService.h"

#include <QMetaObject>

#include <future>
#include <type_traits>

namespace tavrix_sim {

template <typename F>
auto SimStreamService::call(F&& f) const
{
    // A queued call answered through a promise rather than a blocking queued
    // connection: the same wait, but a hand-over ThreadSanitizer can see (it
    // cannot see into Debian's Qt).
    using Result = std::invoke_result_t<F>;
    std::promise<Result> done;
    std::future<Result> result = done.get_future();
    QMetaObject::invokeMethod(
        server_,
        [&done, &f]() {
            if constexpr (std::is_void<Result>::value) {
                f();
                done.set_value();
            } else {
                done.set_value(f());
            }
        },
        Qt::QueuedConnection);
    return result.get();
}

SimStreamService::SimStreamService(const SimStreamServer::Options& options)
{
    thread_.setObjectName("sim-stream");
    // Moved with its (idle) listeners and timer before anything runs.
    server_ = new SimStreamServer(options);
    server_->moveToThread(&thread_);
    thread_.start();
}

SimStreamService::~SimStreamService()
{
    stop();
    // Deleted on its own thread: at the latest when the thread finishes.
    server_->deleteLater();
    thread_.quit();
    thread_.wait();
}

bool SimStreamService::start(QString* error)
{
    return call([this, error]() { return server_->start(error); });
}

void SimStreamService::stop()
{
    call([this]() { server_->stop(); });
}

void SimStreamService::dropConnections()
{
    call([this]() { server_->dropConnections(); });
}

bool SimStreamService::restartListeners(QString* error)
{
    return call([this, error]() { return server_->restartListeners(error); });
}

void SimStreamService::setToken(const std::optional<SimToken>& token)
{
    call([this, token]() { server_->setToken(token); });
}

void SimStreamService::pauseFor(std::chrono::milliseconds duration)
{
    call([this, duration]() { server_->pauseFor(duration); });
}

void SimStreamService::setCapturing(std::function<bool()> capturing)
{
    call([this, &capturing]() { server_->setCapturing(std::move(capturing)); });
}

quint16 SimStreamService::monitorPort() const
{
    return call([this]() { return server_->monitorPort(); });
}

quint16 SimStreamService::configurePort() const
{
    return call([this]() { return server_->configurePort(); });
}

int SimStreamService::clientCount() const
{
    return call([this]() { return server_->clientCount(); });
}

std::int64_t SimStreamService::ticks() const { return server_->ticks(); }

} // namespace tavrix_sim
