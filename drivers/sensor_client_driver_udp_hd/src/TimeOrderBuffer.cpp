#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

#include <algorithm>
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

bool TimeOrderBuffer::insert(std::int64_t key, Packet&& packet)
{
    const std::size_t before = packets_.size();
    // Packets mostly arrive in order: the end is the usual place.
    hint_ = packets_.emplace_hint(hint_ == packets_.end() ? packets_.end() : std::next(hint_), key,
                                  Entry{std::move(packet), arrivalCount_++});
    if (packets_.size() == before) {
        ++dropped_;
        return false;
    }
    return true;
}

bool TimeOrderBuffer::nearerOther(std::int64_t key) const
{
    return otherKnown_ && (lastKey_ == -1 || apart(key, otherKey_) < apart(key, lastKey_));
}

TimeOrderBuffer::Map TimeOrderBuffer::takeOthers(std::int64_t now)
{
    Map others;
    if (!otherKnown_) {
        return others;
    }
    // The other clock's packets chain on from its newest key, each within
    // the gap rule of the next (a span that grows with the time since
    // the clock was last seen), and lie nearer it than the sequence.
    const std::uint64_t span =
        ruleSpan(0) + static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - otherSeenNs_));
    std::int64_t front = otherKey_;
    for (auto it = packets_.lower_bound(otherKey_);
         it != packets_.end() && distance(front, it->first) <= span;) {
        auto next = std::next(it);
        front = it->first;
        if (nearerOther(it->first)) {
            others.insert(others.end(), packets_.extract(it));
        }
        it = next;
    }
    std::int64_t back = otherKey_;
    for (auto it = packets_.lower_bound(otherKey_); it != packets_.begin();) {
        auto older = std::prev(it);
        if (distance(older->first, back) > span) {
            break;
        }
        back = older->first;
        if (nearerOther(older->first)) {
            others.insert(packets_.extract(older));
        } else {
            it = older;
        }
    }
    return others;
}

void TimeOrderBuffer::step(const Forward& forward, const Logger& logger)
{
    if (packets_.size() < kDepth) {
        return;
    }
    const std::int64_t now = steadyNowNs();
    if (otherKnown_ && now - otherSeenNs_ > kRivalMemoryNs) {
        forgetOther();
    }
    Map others = takeOthers(now);
    Map aside;
    arrivals_.clear();
    walk(packets_, aside, others.empty(), now, forward, logger);
    // What is left are late packets, just before the sequence.
    discard(packets_);
    hint_ = packets_.end();
    if (otherKnown_) {
        noteOther(others, now);
    } else {
        noteNewClock(aside, now);
    }
    discard(aside);
    if (others.empty()) {
        return;
    }
    if (seenBeside(now)) {
        dropOthers(others, logger);
        return;
    }
    const auto silence =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - lastForwardNs_));
    if (silence > std::max<std::uint64_t>(kFollowAfterNs, ruleSpan(lastGap_))) {
        // The sequence stopped where this time base began: the sensor's own keys
        // jumped. Its held packets go out.
        logger.debugStream() << "The packet sequence continues on a new time base";
        forgetOther();
        lastKey_ = -1;
        lastGap_ = 0;
        walk(others, aside, true, now, forward, logger);
        discard(others);
        discard(aside);
        return;
    }
    // Whether the sequence goes on beside this time base is not known yet: held.
    packets_.swap(others);
    while (packets_.size() > kHoldBound) {
        packets_.erase(packets_.begin());
        ++dropped_;
    }
}

std::size_t TimeOrderBuffer::walk(Map& own, Map& aside, bool restartAllowed, std::int64_t now,
                                  const Forward& forward, const Logger& logger)
{
    auto it = own.begin();
    if (lastKey_ != -1) {
        it = own.upper_bound(lastKey_);
        if (it == own.end() && restartAllowed) {
            logger.debugStream() << "The packet sequence is broken [1]";
            lastKey_ = -1;
            it = own.begin();
        } else {
            // Packets far before the sequence come from another time base; those
            // just before it are late ones, dropped with the buffer.
            const std::uint64_t span = ruleSpan(lastGap_);
            for (auto older = own.begin(); older != it;) {
                auto next = std::next(older);
                if (distance(older->first, lastKey_) > span) {
                    aside.insert(aside.end(), own.extract(older));
                }
                older = next;
            }
        }
    }
    std::size_t count = 0;
    bool haveGap = false;
    std::uint64_t gap = 0;
    for (; it != own.end();) {
        const std::int64_t key = it->first;
        if (haveGap && beyondGapRule(gap, distance(lastKey_, key))) {
            const std::uint64_t before = gaps_++;
            if (before % 100 == 0) {
                // Counted over the whole buffer, as it stood.
                const auto remaining = static_cast<std::size_t>(std::distance(it, own.end()));
                const std::size_t buffered = count + own.size() + aside.size();
                if (remaining == buffered / 2) {
                    logger.warnStream() << "The packet sequence is broken [2] "
                                        << "check for two sensors on same IP";
                } else {
                    logger.debugStream() << "The packet sequence is broken [2] "
                                         << "could be a configuration error";
                }
            }
            while (it != own.end()) {
                auto next = std::next(it);
                aside.insert(aside.end(), own.extract(it));
                it = next;
            }
            break;
        }
        if (lastKey_ != -1) {
            gap = distance(lastKey_, key);
            haveGap = true;
        }
        lastKey_ = key;
        lastGap_ = gap;
        lastForwardNs_ = now;
        arrivals_.push_back(it->second.arrival);
        ++count;
        auto next = std::next(it);
        forward(std::move(own.extract(it).mapped().packet));
        it = next;
    }
    return count;
}

void TimeOrderBuffer::noteOther(const Map& others, std::int64_t now)
{
    if (others.empty()) {
        return;
    }
    otherSeenNs_ = now;
    // The other time base runs on: its newest key keeps it recognisable.
    otherKey_ = std::max(otherKey_, others.rbegin()->first);
    for (const auto& held : others) {
        noteArrival(held.second.arrival);
    }
}

void TimeOrderBuffer::noteArrival(std::uint64_t arrival)
{
    if (arrival < otherFirstArrival_) {
        otherSecondArrival_ = otherFirstArrival_;
        otherFirstArrival_ = arrival;
    } else if (arrival != otherFirstArrival_ && arrival < otherSecondArrival_) {
        otherSecondArrival_ = arrival;
    }
}

bool TimeOrderBuffer::seenBeside(std::int64_t now)
{
    if (!otherKnown_) {
        return false;
    }
    // A lone packet far from the sequence says nothing of whether its sender
    // goes on: the sequence's packets count from the second one on. A few may
    // still arrive after it when the sensor's own keys jumped.
    if (otherSecondArrival_ != kNoArrival) {
        const auto after =
            std::count_if(arrivals_.begin(), arrivals_.end(),
                          [this](std::uint64_t a) { return a > otherSecondArrival_; });
        besideCount_ += static_cast<std::uint64_t>(after);
        if (after > 0 && besideCount_ > kReorderAllowance) {
            otherInterleavedNs_ = now;
        }
    }
    return otherInterleavedNs_ != -1 && now - otherInterleavedNs_ <= kRivalMemoryNs;
}

void TimeOrderBuffer::noteNewClock(const Map& aside, std::int64_t now)
{
    // A time base shows itself by a run of keys, each within the gap rule of the next. A packet
    // without a neighbour there, near the sequence, is a late or stray one: taken for a clock,
    // it would make the sensor's own packets near it look like that clock's after a jump of its
    // keys. A lone packet far from the sequence is no late one: it is the first sight of another
    // time base, whose next batch, alone, would otherwise restart the sequence on it.
    const std::uint64_t span = ruleSpan(0);
    bool found = false;
    std::int64_t newest = 0;
    for (auto it = aside.begin(); it != aside.end(); ++it) {
        const auto next = std::next(it);
        const bool nearPrevious =
            it != aside.begin() && distance(std::prev(it)->first, it->first) <= span;
        const bool nearNext = next != aside.end() && distance(it->first, next->first) <= span;
        const bool farFromTheSequence =
            lastKey_ != -1 && apart(it->first, lastKey_) > static_cast<std::uint64_t>(kLateBoundNs);
        if (nearPrevious || nearNext || farFromTheSequence) {
            found = true;
            newest = it->first;
            noteArrival(it->second.arrival);
        }
    }
    if (!found) {
        return;
    }
    otherKnown_ = true;
    otherSeenNs_ = now;
    otherKey_ = newest;
}

void TimeOrderBuffer::dropOthers(Map& others, const Logger& logger)
{
    bool line = false;
    for (std::size_t i = 0; i < others.size(); ++i) {
        line = otherClock_.count() || line;
    }
    if (line) {
        logger.warnStream() << "Point data of another clock on the sensor's address dropped ("
                            << otherClock_.total() << " so far)";
    }
    discard(others);
}

void TimeOrderBuffer::discard(Map& packets)
{
    dropped_ += packets.size();
    packets.clear();
}

void TimeOrderBuffer::forgetOther()
{
    otherKnown_ = false;
    otherFirstArrival_ = kNoArrival;
    otherSecondArrival_ = kNoArrival;
    besideCount_ = 0;
    otherInterleavedNs_ = -1;
}

void TimeOrderBuffer::forgetLastKey()
{
    lastKey_ = -1;
    lastGap_ = 0;
    forgetOther();
    hint_ = packets_.end();
}

} // namespace client
} // namespace korvanta
