#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class Logger;

namespace korvanta {
namespace client {

/// Puts a sensor's point-data packets back into the order of their time
/// keys before they go to the host. Packets wait until 30 are held; then the
/// ones newer than the last forwarded key go out in key order, up to the
/// first gap far larger than the gaps before it, and the whole buffer is
/// emptied. Packets of which none continues the forwarded sequence (another
/// clock on the sensor's address, or a jump of the sensor's own) wait until
/// the sequence has been silent beyond the gap rule in real time (steady
/// clock), and are only then followed. Not thread-safe: one I/O thread owns
/// it.
class TimeOrderBuffer
{
public:
    using Packet = std::vector<std::uint8_t>;
    using Forward = std::function<void(Packet&&)>;

    static constexpr std::size_t kDepth = 30;
    /// Smallest gap taken as normal between two packets, in nanoseconds.
    static constexpr std::int64_t kGapFloorNs = 600000;
    /// Packets held while none continues the sequence; beyond it they are
    /// dropped.
    static constexpr std::size_t kHoldBound = 4 * kDepth;

    TimeOrderBuffer() = default;
    // The insertion hint points into this object's own map.
    TimeOrderBuffer(const TimeOrderBuffer&) = delete;
    TimeOrderBuffer& operator=(const TimeOrderBuffer&) = delete;

    /// False, and the packet is dropped, when its key is already held.
    bool insert(std::int64_t key, Packet&& packet);
    /// Forwards and empties once the buffer is deep enough.
    void step(const Forward& forward, const Logger& logger);
    /// Forgets the last forwarded key and the insertion hint.
    void forgetLastKey();

    std::size_t size() const { return packets_.size(); }
    std::int64_t lastKey() const { return lastKey_; }
    std::uint64_t gaps() const { return gaps_; }
    /// Packets dropped because they were held to the bound.
    std::uint64_t heldDropped() const { return heldDropped_; }

    /// Whether `step`, a distance between keys, exceeds ten times the larger
    /// of `gap` and the floor by more than `slack` (all in nanoseconds).
    static bool beyondGapRule(std::uint64_t gap, std::uint64_t step, std::uint64_t slack = 0);

private:
    /// Ten times the larger of `gap` and the floor, saturated.
    static std::uint64_t ruleSpan(std::uint64_t gap);
    /// Whether a packet of this key, received now, continues the forwarded
    /// sequence.
    bool continues(std::int64_t key, std::int64_t now) const;

    using Map = std::map<std::int64_t, Packet>;

    Map packets_;
    Map::iterator hint_ = packets_.end();
    std::int64_t lastKey_ = -1;
    /// The gap before the last forwarded packet (0: none).
    std::uint64_t lastGap_ = 0;
    /// Steady time of the last forwarding.
    std::int64_t lastForwardNs_ = 0;
    /// Steady time since which a packet that does not continue the sequence
    /// waits (-1: none).
    std::int64_t heldSince_ = -1;
    std::uint64_t gaps_ = 0;
    std::uint64_t heldDropped_ = 0;
};

} // namespace client
} // namespace korvanta
