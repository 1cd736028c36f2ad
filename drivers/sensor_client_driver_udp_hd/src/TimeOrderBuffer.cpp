#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include <logging_manager/Logger.h>

#include "sensor_client_driver_udp_hd/SteadyClock.h"

namespace korvanta {
namespace client {

namespace {

constexpr std::uint64_t kMaxDistance = std::numeric_limits<std::uint64_t>::max();

// Keys come straight from the network: their differences are taken in
// unsigned arithmetic, which is exact for any two keys where `to` > `from`.
std::uint64_t distance(std::int64_t from, std::int64_t to)
{
    return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
}

std::uint64_t apart(std::int64_t a, std::int64_t b)
{
    return a < b ? distance(a, b) : distance(b, a);
}

} // namespace

bool TimeOrderBuffer::beyondGapRule(std::uint64_t gap, std::uint64_t step, std::uint64_t slack)
{
    if (step <= slack) {
        return false;
    }
    step -= slack;
    // max(gap, floor) * 10 < step, without the product: it overflows for
    // time stamps decades apart.
    const std::uint64_t base = std::max<std::uint64_t>(gap, kGapFloorNs);
    return base < step / 10 + (step % 10 != 0 ? 1 : 0);
}

std::uint64_t TimeOrderBuffer::ruleSpan(std::uint64_t gap)
{
    const std::uint64_t base = std::max<std::uint64_t>(gap, kGapFloorNs);
    return base > kMaxDistance / 10 ? kMaxDistance : base * 10;
}

bool TimeOrderBuffer::near(const Rival& rival, std::int64_t key, std::int64_t now)
{
    const auto since = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - rival.seenNs));
    return rival.known && apart(key, rival.key) <= ruleSpan(0) + since;
}

bool TimeOrderBuffer::insert(std::int64_t key, Packet&& packet)
{
    const std::size_t before = packets_.size();
    const std::uint64_t arrival = arrivalCount_++;
    const Sample sample = sampleOf(packet);
    // Packets mostly arrive in order: the end is the usual place.
    hint_ = packets_.emplace_hint(hint_ == packets_.end() ? packets_.end() : std::next(hint_), key,
                                  Entry{std::move(packet), arrival, steadyNowNs()});
    if (packets_.size() == before) {
        ++dropped_;
        return false;
    }
    seen_[arrival % kSeenMemory] = Seen{key, sample, arrival};
    return true;
}

void TimeOrderBuffer::step(const Forward& forward, const Logger& logger)
{
    if (packets_.size() < kDepth) {
        return;
    }
    const std::int64_t now = steadyNowNs();
    if (rival_.known && !holding_ && now - rival_.seenNs > kRivalMemoryNs) {
        rival_ = Rival{};
    }
    const Sink toSequence = [this, &forward, now](std::int64_t, Entry&& entry) {
        lastForwardNs_ = now;
        forward(std::move(entry.packet));
    };
    const Sink toHeld = [this](std::int64_t key, Entry&& entry) {
        noteSight(key, entry);
        held_.push_back(std::move(entry.packet));
    };
    // While the rival's packets are held, those that go on from them are
    // taken first: they are the rival's, even where its keys run into the
    // sequence's.
    const bool heldWentOn = holding_ && walk(packets_, heldTrack_, true, toHeld, logger) > 0;
    const Next next = sequenceNext();
    if (next == Next::WentOn && rival_.seen >= kDepth && (holding_ || !rival_.beside)) {
        // Another clock: what was held of it goes.
        rival_.beside = true;
        dropHeld(logger);
    } else if (next == Next::CameBack && !rival_.beside) {
        // What the rival sent while the sequence was away shows nothing of
        // whether it goes on beside it.
        rival_.seen = 0;
    }
    const Track before = sequence_;
    // What continues the sequence goes out first: no other time base takes
    // it. While the rival's packets are held, nothing goes out.
    const bool continued = !holding_ && walk(packets_, sequence_, true, toSequence, logger) > 0;
    Map rivals = takeRival(now);
    const bool others =
        std::any_of(packets_.begin(), packets_.end(), [this, &before](const Map::value_type& p) {
            return !lateOrCopy(before, p.first, p.second);
        });
    if (rival_.beside && (continued || others)) {
        // Another clock, beside the sequence or beside a new time base of the
        // sensor's: its packets go, held or not.
        for (const auto& rival : rivals) {
            noteSight(rival.first, rival.second);
        }
        countOtherClock(rivals.size(), logger);
        discard(rivals);
        dropHeld(logger);
    } else if (!holding_ && !continued && !rivals.empty() && !others) {
        // A batch of the rival's packets alone, but for late ones, would take
        // the sequence over: whether the sequence stopped where the rival goes
        // on is not known yet, and what it would follow is held.
        holding_ = true;
        heldTrack_ = sequence_;
    }
    packets_.merge(rivals);
    if (holding_) {
        // As the plain step would walk the batch after following the rival.
        if (!heldWentOn) {
            walk(packets_, heldTrack_, false, toHeld, logger);
        }
    } else {
        if (!continued && walk(packets_, sequence_, false, toSequence, logger) > 0 &&
            !rival_.beside) {
            // Nothing continued the sequence: it followed the batch at once.
            // Whether it goes on beside the rival counts from here.
            rival_.seen = 0;
        }
        noteRival(now, before);
    }
    // What is left are late packets, copies and those set apart.
    discard(packets_);
    hint_ = packets_.end();
    if (holding_ && now - lastForwardNs_ >= kFollowAfterNs) {
        // The sequence stopped where the rival goes on.
        follow(forward, now, logger);
    }
    if (held_.size() > kHoldBound) {
        const auto excess = static_cast<std::ptrdiff_t>(held_.size() - kHoldBound);
        held_.erase(held_.begin(), held_.begin() + excess);
        dropped_ += static_cast<std::uint64_t>(excess);
    }
}

std::size_t TimeOrderBuffer::walk(Map& batch, Track& track, bool strict, const Sink& sink,
                                  const Logger& logger)
{
    if (batch.empty() || (strict && track.lastKey == -1)) {
        return 0;
    }
    auto it = batch.begin();
    if (track.lastKey != -1) {
        it = batch.upper_bound(track.lastKey);
        if (it == batch.end()) {
            if (strict) {
                return 0;
            }
            logger.debugStream() << "The packet sequence is broken [1]";
            track = Track{-1, 0, track.lastArrivedNs};
            it = batch.begin();
        }
    }
    std::size_t count = 0;
    bool haveGap = strict;
    std::uint64_t gap = track.lastGap;
    while (it != batch.end()) {
        const std::int64_t key = it->first;
        if (haveGap && beyondGapRule(gap, distance(track.lastKey, key))) {
            // A strict walk that took nothing stopped at no gap: the plain step
            // takes the first newer packet at any distance.
            if ((count > 0 || !strict) && gaps_++ % 100 == 0) {
                // Counted over the batch, as it stood.
                const auto remaining = static_cast<std::size_t>(std::distance(it, batch.end()));
                if (remaining == (count + batch.size()) / 2) {
                    logger.warnStream() << "The packet sequence is broken [2] "
                                        << "check for two sensors on same IP";
                } else {
                    logger.debugStream() << "The packet sequence is broken [2] "
                                         << "could be a configuration error";
                }
            }
            break;
        }
        gap = track.lastKey != -1 ? distance(track.lastKey, key) : 0;
        haveGap = track.lastKey != -1;
        track.lastKey = key;
        track.lastGap = gap;
        track.lastArrivedNs = std::max(track.lastArrivedNs, it->second.arrivedNs);
        ++count;
        auto next = std::next(it);
        sink(key, std::move(batch.extract(it).mapped()));
        it = next;
    }
    return count;
}

TimeOrderBuffer::Next TimeOrderBuffer::sequenceNext() const
{
    // Beside the rival, the sequence never stopped: once the rival has sent a
    // batch's depth of packets (a packet of the sensor's overtaken by a whole
    // batch is lost to the plain step anyway), the sequence's next packet lies
    // within ten of its gaps from its last, in key and in arrival time. Keys
    // that skipped, or stood still while the time ran on, are the sensor's
    // coming back after a time base of its own. A copy shows neither.
    if (!rival_.known || sequence_.lastKey == -1) {
        return Next::None;
    }
    const auto next = packets_.upper_bound(sequence_.lastKey);
    if (next == packets_.end()) {
        return Next::None;
    }
    const std::uint64_t step = distance(sequence_.lastKey, next->first);
    if (beyondGapRule(sequence_.lastGap, step) || duplicate(next->first, next->second)) {
        return Next::None;
    }
    const std::uint64_t reach =
        sequence_.lastGap > kMaxDistance / 10 ? kMaxDistance : sequence_.lastGap * 10;
    const std::int64_t waited = next->second.arrivedNs - sequence_.lastArrivedNs;
    return step <= reach && (waited <= 0 || static_cast<std::uint64_t>(waited) <= reach)
               ? Next::WentOn
               : Next::CameBack;
}

void TimeOrderBuffer::dropHeld(const Logger& logger)
{
    countOtherClock(held_.size(), logger);
    dropped_ += held_.size();
    held_.clear();
    holding_ = false;
}

void TimeOrderBuffer::follow(const Forward& forward, std::int64_t now, const Logger& logger)
{
    // The sensor's own keys jumped, or left and came back, or it fell silent
    // beside another clock: the sequence goes on where the plain step would.
    logger.debugStream() << "The packet sequence continues on a new time base";
    for (auto& held : held_) {
        forward(std::move(held));
    }
    held_.clear();
    holding_ = false;
    sequence_ = heldTrack_;
    lastForwardNs_ = now;
    rival_ = Rival{};
}

bool TimeOrderBuffer::late(const Track& track, std::int64_t key)
{
    return track.lastKey != -1 && key <= track.lastKey &&
           distance(key, track.lastKey) <= ruleSpan(track.lastGap);
}

TimeOrderBuffer::Sample TimeOrderBuffer::sampleOf(const Packet& packet)
{
    Sample sample{};
    std::memcpy(sample.data(), packet.data(), std::min(packet.size(), sizeof sample));
    return sample;
}

bool TimeOrderBuffer::duplicate(std::int64_t key, const Entry& entry) const
{
    // The same datagram received twice: its key and its first bytes (a point-
    // data packet's first azimuth and firings) as those of one received
    // before. A new time base of the sensor's may run through keys it sent a
    // moment ago, never with the same points.
    const Sample sample = sampleOf(entry.packet);
    return std::any_of(seen_.begin(), seen_.end(), [&](const Seen& seen) {
        return seen.key == key && seen.arrival < entry.arrival && seen.sample == sample;
    });
}

bool TimeOrderBuffer::lateOrCopy(const Track& before, std::int64_t key, const Entry& entry) const
{
    return late(before, key) || duplicate(key, entry);
}

void TimeOrderBuffer::noteRival(std::int64_t now, const Track& before)
{
    // A time base shows itself by a run of keys, each within the gap rule of the next. A packet
    // without a neighbour there, near the sequence, is a late or stray one: taken for a time base,
    // it would hold back the sensor's own packets near it after a jump of its keys. A lone packet
    // far from the sequence is no late one: it is the first sight of another time base, whose next
    // batch, alone, would otherwise take the sequence over. Late packets are those that missed
    // their turn in the sequence as it stood before this batch.
    if (sequence_.lastKey == -1) {
        return;
    }
    std::vector<Map::const_iterator> aside;
    for (auto it = packets_.cbegin(); it != packets_.cend(); ++it) {
        if (!lateOrCopy(before, it->first, it->second)) {
            aside.push_back(it);
        }
    }
    const std::uint64_t run = ruleSpan(0);
    std::vector<Map::const_iterator> seen;
    for (std::size_t i = 0; i < aside.size(); ++i) {
        const bool nearPrevious = i > 0 && distance(aside[i - 1]->first, aside[i]->first) <= run;
        const bool nearNext =
            i + 1 < aside.size() && distance(aside[i]->first, aside[i + 1]->first) <= run;
        if (nearPrevious || nearNext ||
            apart(aside[i]->first, sequence_.lastKey) > static_cast<std::uint64_t>(kLateBoundNs)) {
            seen.push_back(aside[i]);
        }
    }
    // Sights of the rival renew it. Another time base takes the place of a
    // rival not yet seen beside the sequence; one that was stays known.
    const bool renewed = std::any_of(seen.begin(), seen.end(), [&](Map::const_iterator it) {
        return near(rival_, it->first, now);
    });
    if (seen.empty() || (!renewed && rival_.beside)) {
        return;
    }
    if (!renewed) {
        rival_ = Rival{};
        rival_.known = true;
        rival_.key = seen.front()->first;
        rival_.seenNs = seen.front()->second.arrivedNs;
    }
    for (const Map::const_iterator it : seen) {
        if (!renewed || near(rival_, it->first, now)) {
            noteSight(it->first, it->second);
        }
    }
}

void TimeOrderBuffer::noteSight(std::int64_t key, const Entry& entry)
{
    rival_.key = std::max(rival_.key, key);
    rival_.seenNs = std::max(rival_.seenNs, entry.arrivedNs);
    ++rival_.seen;
}

TimeOrderBuffer::Map TimeOrderBuffer::takeRival(std::int64_t now)
{
    Map rivals;
    if (!rival_.known) {
        return rivals;
    }
    // The rival's packets chain on from its newest key, each within reach of
    // the next, and lie nearer it than the sequence: nearer where it was last
    // seen or where it has got to since, if it runs in real time. Copies are
    // none of its.
    const auto since = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - rival_.seenNs));
    const auto movedOn = static_cast<std::int64_t>(static_cast<std::uint64_t>(rival_.key) + since);
    const auto nearerRival = [this, movedOn](std::int64_t key, const Entry& entry) {
        return (sequence_.lastKey == -1 || std::min(apart(key, rival_.key), apart(key, movedOn)) <
                                               apart(key, sequence_.lastKey)) &&
               !duplicate(key, entry);
    };
    const std::uint64_t span = ruleSpan(0) + since;
    std::int64_t front = rival_.key;
    for (auto it = packets_.lower_bound(rival_.key);
         it != packets_.end() && distance(front, it->first) <= span;) {
        auto next = std::next(it);
        front = it->first;
        if (nearerRival(it->first, it->second)) {
            rivals.insert(rivals.end(), packets_.extract(it));
        }
        it = next;
    }
    std::int64_t back = rival_.key;
    for (auto it = packets_.lower_bound(rival_.key); it != packets_.begin();) {
        auto older = std::prev(it);
        if (distance(older->first, back) > span) {
            break;
        }
        back = older->first;
        if (nearerRival(older->first, older->second)) {
            rivals.insert(packets_.extract(older));
        } else {
            it = older;
        }
    }
    return rivals;
}

void TimeOrderBuffer::countOtherClock(std::size_t count, const Logger& logger)
{
    bool line = false;
    for (std::size_t i = 0; i < count; ++i) {
        line = otherClock_.count() || line;
    }
    if (line) {
        logger.warnStream() << "Point data of another clock on the sensor's address dropped ("
                            << otherClock_.total() << " so far)";
    }
}

void TimeOrderBuffer::discard(Map& packets)
{
    dropped_ += packets.size();
    packets.clear();
}

void TimeOrderBuffer::forgetLastKey()
{
    sequence_ = Track{};
    dropped_ += held_.size();
    held_.clear();
    holding_ = false;
    rival_ = Rival{};
    hint_ = packets_.end();
}

} // namespace client
} // namespace korvanta
