#pragma once

#include <atomic>
#include <memory>

namespace korvanta {
namespace kcl {

/// Weak handle of one subscription to a `Signal`.
///
/// Copies refer to the same subscription. Dropping a handle does not end the
/// subscription; only `disconnect` (on any copy), the signal's
/// `disconnectAll` or the signal's destruction do.
class Connection
{
public:
    /// Shared state of one subscription. The signal's entry holds the only
    /// strong reference; the flags are atomic because any thread may set them
    /// while a firing reads them.
    struct Status
    {
        std::atomic<bool> blocked{false};
        std::atomic<bool> disconnected{false};
    };

    Connection() = default;
    explicit Connection(std::weak_ptr<Status> status) : status_(std::move(status)) {}

    /// Marks the subscription dead without taking the signal's lock, so it may
    /// be called from any thread, from inside a slot, and repeatedly. Firings
    /// that start after it returns, and the rest of the firing that calls it
    /// from a slot, no longer call the slot. Does nothing when the signal or
    /// its entry is gone.
    void disconnect()
    {
        if (const std::shared_ptr<Status> status = status_.lock()) {
            status->disconnected.exchange(true, std::memory_order_seq_cst);
        }
    }

private:
    std::weak_ptr<Status> status_;
};

} // namespace kcl
} // namespace korvanta
