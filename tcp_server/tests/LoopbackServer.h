#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tcp_server/Connection.h>
#include <tcp_server/Server.h>

namespace korvanta {
namespace intercoms {
namespace testing {

constexpr std::chrono::seconds WAIT_LIMIT{10};

/// The time a thread of this process has run and waited to run, from the kernel's count
/// (/proc/self/task/<id>/schedstat); zero where the kernel keeps none. A deadline that the
/// thread keeps can be late by at most what it ran and waited meanwhile.
std::chrono::nanoseconds ranOrWaited(pid_t thread);

/// When this process's side of the connection from peerPort to serverPort last had more of
/// what it sent acknowledged, by its kernel's stamp of the last acknowledgement (TCP_INFO)
/// while its count of the bytes it holds unacknowledged (SIOCOUTQ) fell or was none, looked
/// at every 2 ms on a thread of its own from construction to `stop`. The
/// peer's side may take bytes well before its acknowledgement reaches this side (its kernel
/// may hold it back), and a server can count the peer's taking only from then.
class AcknowledgedWatch
{
public:
    AcknowledgedWatch(std::uint16_t serverPort, std::uint16_t peerPort);
    AcknowledgedWatch(const AcknowledgedWatch&) = delete;
    AcknowledgedWatch& operator=(const AcknowledgedWatch&) = delete;
    ~AcknowledgedWatch();

    /// Stops looking; the last moment seen, or the clock's start when none.
    std::chrono::steady_clock::time_point stop();

private:
    void watch(std::uint16_t serverPort, std::uint16_t peerPort);

    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point last_;
    std::thread thread_;
};

/// A value shared with the server's thread, with a bounded wait for a condition on it.
template <typename T>
class Shared
{
public:
    template <typename F>
    void update(F change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change(value_);
        }
        changed_.notify_all();
    }

    template <typename P>
    bool waitUntil(P condition, std::chrono::milliseconds limit = WAIT_LIMIT)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return condition(value_); });
    }

    T get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    T value_{};
};

/// A `Server` on a free loopback port, run on a thread of its own. `wire` connects the
/// test's slots before the server runs. The destructor stops the server and every
/// connection it accepted and waits for `run` to return; a server that does not end
/// within WAIT_LIMIT aborts the test program rather than hang it.
class LoopbackServer
{
public:
    using Wiring = std::function<void(Server&)>;

    explicit LoopbackServer(const Wiring& wire = {}, bool v6 = false);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    std::uint16_t port() const { return port_; }
    Server& server() { return *server_; }

    /// Whether `run` returned within the limit.
    bool waitUntilStopped(std::chrono::milliseconds limit = WAIT_LIMIT);
    bool stopped() const;
    /// The exception that left `run`, if any.
    std::exception_ptr failure() const;

private:
    void shutDown();

    std::unique_ptr<Server> server_;
    std::uint16_t port_ = 0;
    // Weak: the tests watch connections being released.
    Shared<std::vector<std::weak_ptr<Connection>>> accepted_;
    Shared<bool> stopped_;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace testing
} // namespace intercoms
} // namespace korvanta
