#pragma once

#include <cstdint>

namespace korvanta {
namespace client {

/// Packet counters of a sensor client. The client guards them with its own
/// packet-queue lock; this type has none.
struct Statistics
{
    std::uint64_t received = 0;
    std::uint64_t dropped = 0;
    std::uint64_t largestQueue = 0;
    /// Packets the client dropped before its queue because their time keys
    /// did not continue the sensor's sequence: late, repeated, beyond a gap
    /// or of another clock.
    std::uint64_t sequenceDropped = 0;
    /// The part of `sequenceDropped` that another clock on the sensor's
    /// address sent, beside the sensor's own.
    std::uint64_t otherClockDropped = 0;

    void reset() { *this = Statistics{}; }
};

} // namespace client
} // namespace korvanta
