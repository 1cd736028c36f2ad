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
/// first gap far larger than the gaps before it, and the batch is emptied. A
/// batch of which nothing continues the sequence is followed at once: the
/// sensor's own keys jumped (a network hiccup, a new time base).
///
/// Another clock on the sensor's address is a time base that goes on beside
/// the sensor's: both keep sending, interleaved. Packets set apart from the
/// sequence (beyond a gap, or before it farther than a late one lies) make
/// their time base a rival, a lone such packet only when it lies too far from
/// the sequence to be a late one; a copy of a packet received shortly before
/// never does. A batch of the rival's packets alone is held instead of
/// followed at once, and walked exactly as the plain step would walk it, until
/// the sequence shows what the rival is:
/// - the sequence goes on beside it: once the rival has sent a batch's depth
///   of packets (counted afresh whenever the sequence follows a batch at once
///   or comes back after a pause), the sequence's next packet comes within
///   ten of its gaps from its last, in key and in arrival time. The held
///   packets are another clock's and are dropped, and its packets from then
///   on while anything else arrives;
/// - the sequence stays silent for `kFollowAfterNs`: the held packets go out
///   and the sequence goes on from them, exactly where the plain step would
///   be. The sensor's own keys jumped, or left and came back, or the sensor
///   stopped beside another clock.
/// A single sender goes on beside a time base of its own only if its packets
/// overtake a whole batch (which the plain step loses anyway) or its keys
/// stand still while it sends another time base and all of it is received at
/// once. Short of that, everything it sends leaves as the plain step lets it
/// leave, a time base's first batches at most `kFollowAfterNs` later. Every
/// packet is counted once: forwarded, dropped or held.
/// Not thread-safe: one I/O thread owns it.
class TimeOrderBuffer
{
public:
    using Packet = std::vector<std::uint8_t>;
    using Forward = std::function<void(Packet&&)>;

    static constexpr std::size_t kDepth = 30;
    /// Smallest gap taken as normal between two packets, in nanoseconds.
    static constexpr std::int64_t kGapFloorNs = 600000;
    /// How long the sequence must be silent before held packets are followed,
    /// in nanoseconds of the steady clock.
    static constexpr std::int64_t kFollowAfterNs = 50000000;
    /// How long a rival stays known without being seen, in nanoseconds of the
    /// steady clock.
    static constexpr std::int64_t kRivalMemoryNs = 1000000000;
    /// How far from the sequence a lone packet may lie and still be a late
    /// one of the sequence's, in nanoseconds of key; a lone packet farther
    /// away is the first sight of another time base.
    static constexpr std::int64_t kLateBoundNs = 1000000000;
    /// Packets held at most, the oldest giving way: a cap on memory only, far
    /// above the 500 that a sensor sending every 0.1 ms sends while the
    /// sequence may be silent before they are followed.
    static constexpr std::size_t kHoldBound = 4096;
    /// Packets last inserted whose keys and first bytes are remembered, so
    /// that a copy of one is known as such: far more than the 60 packets a
    /// copy may trail by, with the copies of those between.
    static constexpr std::size_t kSeenMemory = 256;

    TimeOrderBuffer() = default;
    // The insertion hint points into this object's own map.
    TimeOrderBuffer(const TimeOrderBuffer&) = delete;
    TimeOrderBuffer& operator=(const TimeOrderBuffer&) = delete;

    /// False, and the packet is dropped, when its key is already waiting.
    bool insert(std::int64_t key, Packet&& packet);
    /// Forwards and empties the batch once it is deep enough.
    void step(const Forward& forward, const Logger& logger);
    /// Forgets the last forwarded key, the time bases seen beside it (what was
    /// held of them is dropped) and the insertion hint.
    void forgetLastKey();

    /// Packets waiting: those of the next batch and those held.
    std::size_t size() const { return packets_.size() + held_.size(); }
    std::int64_t lastKey() const { return sequence_.lastKey; }
    std::uint64_t gaps() const { return gaps_; }
    /// Packets dropped for any reason: duplicates, late ones, those beyond a
    /// gap and those of another clock. With the forwarded and the waiting ones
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
        std::uint64_t arrival;  // its place among the packets inserted
        std::int64_t arrivedNs; // steady time
    };
    using Map = std::map<std::int64_t, Entry>;
    using Sink = std::function<void(std::int64_t, Entry&&)>;
    static constexpr std::uint64_t kNoArrival = ~std::uint64_t{0};

    /// Where a walk goes on from: the last key it took (-1: none), the gap
    /// before it (0: none) and when the latest of the packets it took arrived.
    struct Track
    {
        std::int64_t lastKey = -1;
        std::uint64_t lastGap = 0;
        std::int64_t lastArrivedNs = 0;
    };
    /// A time base set apart from the sequence: its newest key, when its last
    /// packet seen arrived, how many of its packets were seen since the
    /// sequence last followed a batch at once or came back after a pause, and
    /// whether the sequence has gone on beside it.
    struct Rival
    {
        bool known = false;
        bool beside = false;
        std::int64_t key = 0;
        std::int64_t seenNs = 0;
        std::size_t seen = 0;
    };

    /// Ten times the larger of `gap` and the floor, saturated.
    static std::uint64_t ruleSpan(std::uint64_t gap);
    /// Whether a key lies within reach of the rival, whose keys run on with
    /// the time since it was seen.
    static bool near(const Rival& rival, std::int64_t key, std::int64_t now);
    /// Takes packets of `batch` in key order from the track's last key on,
    /// up to a gap beyond the rule, into `sink`. `strict`: only packets that
    /// continue the track, its first one held to the gap rule too; else, as
    /// the plain step, the first is taken at any distance and a batch all
    /// before the track restarts it.
    std::size_t walk(Map& batch, Track& track, bool strict, const Sink& sink, const Logger& logger);
    /// How the batch continues the sequence, while a rival is known: not at
    /// all (or with a copy), going on at its pace, or coming back after a
    /// pause or a skip.
    enum class Next { None, WentOn, CameBack };
    Next sequenceNext() const;
    /// Notes the rival among the packets the sequence's walk left: runs of
    /// them, or lone ones too far to be late, that lie beyond a gap or far
    /// before the sequence as it stood before the walk.
    void noteRival(std::int64_t now, const Track& before);
    /// Notes a packet of the rival: its key and when it arrived.
    void noteSight(std::int64_t key, const Entry& entry);
    /// Drops the held packets: another clock's.
    void dropHeld(const Logger& logger);
    /// The held packets go out and the sequence goes on from them.
    void follow(const Forward& forward, std::int64_t now, const Logger& logger);
    /// Whether a key lies just before the track: a late packet of it.
    static bool late(const Track& track, std::int64_t key);
    /// The first bytes of a packet, zero-padded.
    using Sample = std::array<std::uint8_t, 16>;
    static Sample sampleOf(const Packet& packet);
    /// Whether a packet is a copy of one received shortly before it.
    bool duplicate(std::int64_t key, const Entry& entry) const;
    /// Late packets and copies, which show no time base.
    bool lateOrCopy(const Track& before, std::int64_t key, const Entry& entry) const;
    /// Takes the rival's packets out of the batch.
    Map takeRival(std::int64_t now);
    void countOtherClock(std::size_t count, const Logger& logger);
    void discard(Map& packets);

    Map packets_;
    Map::iterator hint_ = packets_.end();
    std::uint64_t arrivalCount_ = 0;
    Track sequence_;
    /// Steady time of the last forwarding.
    std::int64_t lastForwardNs_ = 0;
    std::uint64_t gaps_ = 0;
    std::uint64_t dropped_ = 0;
    /// The packets last inserted, by their arrival.
    struct Seen
    {
        std::int64_t key = 0;
        Sample sample{};
        std::uint64_t arrival = kNoArrival;
    };
    std::array<Seen, kSeenMemory> seen_{};

    Rival rival_;
    /// The rival's packets that the sequence would have followed, in the order
    /// it would have, and the walk through them.
    std::vector<Packet> held_;
    bool holding_ = false;
    Track heldTrack_;
    LogThrottle otherClock_;
};

} // namespace client
} // namespace korvanta
