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
/// thread keeps can be late by at most what it ran and waited meanwhile, and what the
/// machine was late (WakeLateness).
std::chrono::nanoseconds ranOrWaited(pid_t thread);

/// How late this machine woke sleepers whose wake was due, from construction to `stop`: a
/// thread on each CPU that the process may run on, pinned there (where it cannot be, it runs
/// where it may), sleeps to a target every few milliseconds on the clock of the server's
/// timers and keeps how late it woke, less what it then waited for its CPU. A virtual CPU
/// that its host does not run for a while fires its timers as late, and no count of the
/// guest shows it: neither the time a thread ran or waited to run nor the CPU's stolen time.
class WakeLateness
{
public:
    WakeLateness();
    WakeLateness(const WakeLateness&) = delete;
    WakeLateness& operator=(const WakeLateness&) = delete;
    ~WakeLateness();

    void stop();

    /// The largest lateness of the wakes whose target fell within [from, to], zero when there
    /// were none. Waits, within WAIT_LIMIT, until every sleeper has woken for the targets up
    /// to `to`: one that is still held back is held by what is asked about.
    std::chrono::nanoseconds latestBetween(std::chrono::steady_clock::time_point from,
                                           std::chrono::steady_clock::time_point to);

private:
    void sleepOn(std::size_t sleeper, int cpu);

    // The targets of every sleeper: start_ and every PERIOD after, so that one lateness a
    // target, the largest, covers them all, a few kilobytes a second however many CPUs.
    static constexpr std::chrono::milliseconds PERIOD{4};
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable woke_;
    bool stopping_ = false;
    std::vector<std::chrono::nanoseconds> latest_; // by target
    std::vector<std::int64_t> reached_;            // by sleeper: its last target, -1 for none
    std::vector<std::thread> sleepers_;
};

/// When this process's side of the connection from peerPort to serverPort last had more of
/// what it sent acknowledged, by its kernel's stamp of the last acknowledgement (TCP_INFO)
/// while its count of the bytes it holds unacknowledged (SIOCOUTQ) fell or was none, looked
/// at every 2 ms on a thread of its own from construction to `stop`. The
/// peer's side may take bytes well before its acknowledgement reaches this side (its kernel
/// may hold it back), and a server can count the peer's taking only from then.
/// Also when that side last sent the peer data, by its kernel's stamp: it sends as the
/// peer's side makes room, so the last of those is the last taking that the server can know.
class AcknowledgedWatch
{
public:
    AcknowledgedWatch(std::uint16_t serverPort, std::uint16_t peerPort);
    AcknowledgedWatch(const AcknowledgedWatch&) = delete;
    AcknowledgedWatch& operator=(const AcknowledgedWatch&) = delete;
    ~AcknowledgedWatch();

    /// Stops looking; the last moment seen, or the clock's start when none.
    std::chrono::steady_clock::time_point stop();
    /// Once stopped, the last send of data seen, or the clock's start when none.
    std::chrono::steady_clock::time_point lastSent() const { return sent_; }

private:
    void watch(std::uint16_t serverPort, std::uint16_t peerPort);

    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::time_point sent_;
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
