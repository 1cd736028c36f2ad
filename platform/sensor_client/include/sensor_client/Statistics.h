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

    void reset()
    {
        received = 0;
        dropped = 0;
        largestQueue = 0;
    }
};

} // namespace client
} // namespace korvanta
