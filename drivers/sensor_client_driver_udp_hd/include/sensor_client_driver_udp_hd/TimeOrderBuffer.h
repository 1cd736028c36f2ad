#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "sensor_client_driver_udp_hd/LogThrottle.h"

class Logger;

namespace korvanta {
namespace client {

/// Puts a sensor's point-data packets back into the order of their time
/// keys before they go to the host. Packets wait until 30 are held; then the
/// ones newer than the last forwarded key go out in key order, up to the
/// first gap far larger than the gap before it, and the batch is emptied. A
/// batch all older than the last forwarded key starts the sequence afresh
/// from its first packet, and a batch of which nothing continues the sequence
/// is followed at once: the sensor's own keys jumped.
///
/// Which packets go out depends on the keys alone, never on a guess of which
/// sender a packet came from: a second sender on the sensor's address costs
/// the sensor what this step makes it cost, and no wrong guess can cost it
/// more. What the step drops of a time base that goes on beside the sequence
/// is counted as another clock's, with a warning now and then: a run of
/// packets set apart from the sequence by key, amid which the sequence's own
/// packets arrived `kInterleavings` times or more. The sensor's own packets
/// never look so: a jump, a glitch or a restart of its keys leaves the old
/// keys as a block, and what its packets overtake on the way is a few.
/// Every packet is counted once: forwarded, dropped or waiting.
/// Not thread-safe: one I/O thread owns it.
class TimeOrderBuffer
{
public:
    using Packet = std::vector<std::uint8_t>;
    using Forward = std::function<void(Packet&&)>;

    static constexpr std::size_t kDepth = 30;
    /// Smallest gap taken as normal between two packets, in nanoseconds.
    static constexpr std::int64_t kGapFloorNs = 600000;
    /// Times the sequence's packets must arrive amid a run of packets set
    /// apart from it, in one batch, for the run to be another clock's: more
    /// than the sensor's own packets mix with each other where a few overtake
    /// the ones before them (four times at most among eight).
    static constexpr std::size_t kInterleavings = 5;
    /// Packets last inserted whose keys and first bytes are remembered, so
    /// that a copy of one is known as such: far more than the 60 packets a
    /// copy may trail by, with the copies of those between.
    static constexpr std::size_t kSeenMemory = 256;

    TimeOrderBuffer() = default;
    // The insertion hint points into this object's own map.
    TimeOrderBuffer(const TimeOrderBuffer&) = delete;
    TimeOrderBuffer& operator=(const TimeOrderBuffer&) = delete;

    /// False, and the packet is dropped, when its key is already waiting or
    /// when it is empty.
    bool insert(std::int64_t key, Packet&& packet);
    /// Forwards and empties the batch once it is deep enough.
    void step(const Forward& forward, const Logger& logger);
    /// Forgets the last forwarded key and the insertion hint.
    void forgetLastKey();

    /// Packets waiting for their batch.
    std::size_t size() const { return packets_.size(); }
    /// The last forwarded key, -1 when there is none.
    std::int64_t lastKey() const { return haveLast_ ? lastKey_ : -1; }
    std::uint64_t gaps() const { return gaps_; }
    /// Packets dropped for any reason: duplicates, late ones, those beyond a
    /// gap. With the forwarded and the waiting ones (`size`) they make up
    /// every packet inserted.
    std::uint64_t dropped() const { return dropped_; }
    /// The part of `dropped` that another clock on the address sent.
    std::uint64_t otherClockDropped() const { return otherClock_.total(); }

    /// Whether `step`, a distance between keys, exceeds ten times the larger
    /// of `gap` and the floor by more than `slack` (all in nanoseconds).
    static bool beyondGapRule(std::uint64_t gap, std::uint64_t step, std::uint64_t slack = 0);

private:
    struct Entry
    {
        Packet packet;
        std::uint64_t arrival; // its place among the packets inserted
    };
    using Map = std::map<std::int64_t, Entry>;

    /// Ten times the larger of `gap` and the floor, saturated.
    static std::uint64_t ruleSpan(std::uint64_t gap);
    /// Counts what the walk left of time bases that go on beside it: the
    /// walk forwards [`first`, `stop`) and went on from `before` (if any).
    void countOtherClock(Map::const_iterator first, Map::const_iterator stop, bool haveBefore,
                         std::int64_t before, std::uint64_t gap, const Logger& logger);
    /// The first bytes of a packet, zero-padded.
    using Sample = std::array<std::uint8_t, 16>;
    static Sample sampleOf(const Packet& packet);
    /// Whether a packet is a copy of one received shortly before it.
    bool duplicate(std::int64_t key, const Entry& entry) const;

    Map packets_;
    Map::iterator hint_ = packets_.end();
    std::uint64_t arrivalCount_ = 0;
    bool haveLast_ = false;
    std::int64_t lastKey_ = 0;
    std::uint64_t gaps_ = 0;
    std::uint64_t dropped_ = 0;
    /// The packets last inserted, by their arrival.
    struct Seen
    {
        std::int64_t key = 0;
        Sample sample{};
        std::uint64_t arrival = ~std::uint64_t{0};
    };
    std::array<Seen, kSeenMemory> seen_{};
    LogThrottle otherClock_;
};

} // namespace client
} // namespace korvanta
