#pragma once

#include "sim_stream/SimStreamServer.h"

#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrix_sim {

// Runs a SimStreamServer on a thread of its own, for callers without a Qt
// event loop (the simulated command server, tests). Every method may be
// called from any thread; each waits until the server thread has done it.
class SimStreamService
{
public:
    explicit SimStreamService(const SimStreamServer::Options& options);
    // Stops the stream and joins its thread.
    ~SimStreamService();

    SimStreamService(const SimStreamService&) = delete;
    SimStreamService& operator=(const SimStreamService&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    void dropConnections();
    bool restartListeners(QString* error = nullptr);
    void setToken(const std::optional<SimToken>& token);
    void pauseFor(std::chrono::milliseconds duration);
    // See SimStreamServer::setCapturing; capturing runs on the stream's thread.
    void setCapturing(std::function<bool()> capturing);

    quint16 monitorPort() const;
    quint16 configurePort() const;
    int clientCount() const;
    std::int64_t ticks() const;

    // For signal connections (they arrive queued from the server thread).
    SimStreamServer* server() const { return server_; }

private:
    template <typename F>
    auto call(F&& f) const;

    QThread thread_;
    SimStreamServer* server_ = nullptr;
};

} // namespace tavrix_sim
