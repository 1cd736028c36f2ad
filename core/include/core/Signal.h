#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "core/Connection.h"

namespace korvanta {
namespace kcl {

/// Thread-safe multicast callback list.
///
/// Slots are called in connection order on the firing thread, with the
/// signal's (non-recursive) mutex held: a slot must not connect to, fire,
/// count, clear or destroy the signal that calls it. Slots may disconnect
/// any connection, their own included, and may fire other signals.
///
/// Only the last live slot of a firing receives rvalue arguments moved; the
/// others receive them as lvalues (copies for by-value parameters), so a slot
/// taking a non-const reference sees what earlier slots wrote into it.
template <typename... Args>
class Signal
{
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    Signal(Signal&&) = delete;
    Signal& operator=(Signal&&) = delete;

    ~Signal()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

    /// Appends the slot (an empty one is accepted; firing then throws
    /// std::bad_function_call when it reaches it) and erases dead entries.
    Connection connect(const Slot& slot)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prune();
        auto status = std::make_shared<Connection::Status>();
        entries_.emplace_back(slot, status);
        return Connection(status);
    }

    /// Fires the signal. An exception from a slot stops the firing and leaves
    /// through this call; the signal stays usable.
    template <typename... A>
    void operator()(A&&... args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deliver(std::forward<A>(args)...);
    }

    void disconnectAll()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

    /// Number of entries, dead ones not yet erased and blocked ones included.
    int connectionCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(entries_.size());
    }

private:
    using Entry = std::pair<Slot, std::shared_ptr<Connection::Status>>;
    using Iterator = typename std::list<Entry>::iterator;

    static bool isDead(const Entry& entry) { return entry.second->disconnected.load(); }

    void prune()
    {
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = isDead(*it) ? entries_.erase(it) : std::next(it);
        }
    }

    // The walk keeps one live entry pending so that it knows which call is the
    // last one, the only one allowed to take rvalue arguments over.
    template <typename... A>
    void deliver(A&&... args)
    {
        Iterator pending = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (isDead(*it)) {
                it = entries_.erase(it);
                continue;
            }
            if (!it->second->blocked.load()) {
                if (pending != entries_.end()) {
                    callPendingAsLvalues(pending, args...);
                }
                pending = it;
            }
            ++it;
        }
        // The pending entry was chosen before the previous slot ran, which may
        // have disconnected it (and destroyed what it refers to): look again.
        if (pending != entries_.end() && !isDead(*pending)) {
            pending->first(std::forward<A>(args)...);
        }
    }

    template <typename... A>
    void callPendingAsLvalues(Iterator pending, A&... args)
    {
        if (!isDead(*pending)) {
            pending->first(args...);
        }
    }

    mutable std::mutex mutex_;
    std::list<Entry> entries_;
};

} // namespace kcl
} // namespace korvanta
