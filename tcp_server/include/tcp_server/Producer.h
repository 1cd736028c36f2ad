#pragma once

#include <functional>

#include <core/Connection.h>
#include <core/Signal.h>

namespace korvanta {
namespace kcl {

/// Base of a class that hands out its results of type T through one output signal.
///
/// Header-only, so that classes deriving from it need not link the server library.
/// The output signal keeps the thread rules of `Signal`: `produce` holds the signal's
/// mutex while the slots run, so a slot must not connect to, clear or produce on the
/// producer that calls it (disconnecting its own handle is allowed). Connecting and
/// clearing may happen from any thread.
template <typename T>
class Producer
{
public:
    using Slot = std::function<void(T)>;

    Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    /// Empties the slot list under the signal's mutex before the signal goes, so
    /// that a production racing with the destruction of a derived object's other
    /// members never reaches a slot.
    virtual ~Producer() { output_.disconnectAll(); }

    Connection connect(const Slot& slot) { return output_.connect(slot); }

    void disconnectAll() { output_.disconnectAll(); }

protected:
    /// Delivers the value to every live slot in connection order. Every slot receives
    /// its own copy; an exception from a slot leaves through this call.
    void produce(T& value) { output_(value); }

    /// Slot entries, including those disconnected but not yet dropped.
    int connectionCount() const { return output_.connectionCount(); }

    Signal<T>& getSignal() { return output_; }

private:
    Signal<T> output_;
};

} // namespace kcl
} // namespace korvanta
