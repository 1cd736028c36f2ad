#pragma once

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
/// first gap far larger than the gaps before it, and the whole buffer is
/// emptied. A batch of which nothing continues the sequence is followed at
/// once: the sensor's own keys jumped (a network hiccup, a new time base).
///
/// Another clock on the sensor's address: runs of packets that lie beyond a
/// gap or far before the sequence belong to another time base; a lone such
/// packet is only dropped, unless it lies too far from the sequence to be a
/// late one of it. From then on the packets nearer that time base than the
/// sequence are set apart and held, so that a batch made only of them cannot
/// take the sequence over, until what the sequence does tells which it is.
/// After a jump of the sensor's own keys the old time base stops: held
/// packets are followed once the sequence has been silent for
/// `kFollowAfterNs`, and no more is lost than the rest of the batch the jump
/// fell in. A second clock keeps sending beside the sensor: once more than
/// `kReorderAllowance` of the sequence's packets have arrived after that time
/// base's second packet, it is another clock's, dropped and counted, and never
/// followed while the sensor keeps sending. Every packet is counted once:
/// forwarded, dropped or held.
/// Not thread-safe: one I/O thread owns it.
class TimeOrderBuffer
{
public:
    using Packet = std::vector<std::uint8_t>;
    using Forward = std::function<void(Packet&&)>;

    static constexpr std::size_t kDepth = 30;
    /// Smallest gap taken as normal between two packets, in nanoseconds.
    static constexpr std::int64_t kGapFloorNs = 600000;
    /// How long the sequence must be silent before held packets of another
    /// clock are followed (a jump of the sensor's own keys), in nanoseconds
    /// of the steady clock.
    static constexpr std::int64_t kFollowAfterNs = 50000000;
    /// How long another clock stays known without being seen, and how long
    /// a sight of it interleaved with the sequence keeps it from being
    /// followed, in nanoseconds.
    static constexpr std::int64_t kRivalMemoryNs = 1000000000;
    /// How far from the sequence a lone packet may lie and still be a late
    /// one of the sequence's, in nanoseconds of key; a lone packet farther
    /// away is another clock's.
    static constexpr std::int64_t kLateBoundNs = 1000000000;
    /// Packets held for a decision at most; the oldest give way.
    static constexpr std::size_t kHoldBound = 8 * kDepth;
    /// The sequence's packets that may still arrive after a new time base's
    /// when the sensor's own keys jumped: datagrams overtake each other on
    /// the way. More than these show two senders.
    static constexpr std::uint64_t kReorderAllowance = 3;

    TimeOrderBuffer() = default;
    // The insertion hint points into this object's own map.
    TimeOrderBuffer(const TimeOrderBuffer&) = delete;
    TimeOrderBuffer& operator=(const TimeOrderBuffer&) = delete;

    /// False, and the packet is dropped, when its key is already held.
    bool insert(std::int64_t key, Packet&& packet);
    /// Forwards and empties once the buffer is deep enough.
    void step(const Forward& forward, const Logger& logger);
    /// Forgets the last forwarded key, the other clock and the insertion hint.
    void forgetLastKey();

    std::size_t size() const { return packets_.size(); }
    std::int64_t lastKey() const { return lastKey_; }
    std::uint64_t gaps() const { return gaps_; }
    /// Packets dropped for any reason: duplicates, late ones, those beyond a
    /// gap and those of another clock. With the forwarded and the held ones
    /// (`size`) they make up every packet inserted.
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
        std::uint64_t arrival;
    };
    using Map = std::map<std::int64_t, Entry>;
    static constexpr std::uint64_t kNoArrival = ~std::uint64_t{0};

    /// Ten times the larger of `gap` and the floor, saturated.
    static std::uint64_t ruleSpan(std::uint64_t gap);
    /// Takes the other time base's packets out of the buffer.
    Map takeOthers(std::int64_t now);
    /// Whether the key lies nearer the other time base than the sequence.
    bool nearerOther(std::int64_t key) const;
    /// Walks `own` as the sequence's packets, forwarding them; returns how
    /// many went out, adding their arrivals to `arrivals_`. Packets beyond a gap, and
    /// those far before the sequence, are moved to `aside`. Without
    /// `restartAllowed` a batch all before the sequence is not followed.
    std::size_t walk(Map& own, Map& aside, bool restartAllowed, std::int64_t now,
                     const Forward& forward, const Logger& logger);
    /// Follows the other time base on with these packets of it.
    void noteOther(const Map& others, std::int64_t now);
    /// Takes the runs among packets set apart as another time base; lone packets
    /// near the sequence are none.
    void noteNewClock(const Map& aside, std::int64_t now);
    /// Counts the arrivals of the other time base's packets.
    void noteArrival(std::uint64_t arrival);
    /// Whether the sequence has gone on beside the other time base, given the
    /// arrivals of the packets forwarded now.
    bool seenBeside(std::int64_t now);
    void dropOthers(Map& others, const Logger& logger);
    void discard(Map& packets);
    void forgetOther();

    Map packets_;
    Map::iterator hint_ = packets_.end();
    std::uint64_t arrivalCount_ = 0;
    std::int64_t lastKey_ = -1;
    /// The gap before the last forwarded packet (0: none).
    std::uint64_t lastGap_ = 0;
    /// Steady time of the last forwarding.
    std::int64_t lastForwardNs_ = 0;
    std::uint64_t gaps_ = 0;
    std::uint64_t dropped_ = 0;

    /// Arrivals of the packets forwarded by the current step.
    std::vector<std::uint64_t> arrivals_;

    /// Another time base seen beside the sequence: its newest key, when it was
    /// last seen, the arrivals of its first two packets, how many of the
    /// sequence's packets arrived after its second, and when the sequence was
    /// last seen going on beside it (-1: not yet). Forgotten when it has not
    /// been seen for `kRivalMemoryNs`.
    bool otherKnown_ = false;
    std::int64_t otherKey_ = 0;
    std::int64_t otherSeenNs_ = 0;
    std::uint64_t otherFirstArrival_ = kNoArrival;
    std::uint64_t otherSecondArrival_ = kNoArrival;
    std::uint64_t besideCount_ = 0;
    std::int64_t otherInterleavedNs_ = -1;
    LogThrottle otherClock_;
};

} // namespace client
} // namespace korvanta
