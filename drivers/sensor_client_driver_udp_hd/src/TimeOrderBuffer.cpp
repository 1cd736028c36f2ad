#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <logging_manager/Logger.h>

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
    // Nothing to put in order; its key stays free for the packet it lacks.
    if (packet.empty()) {
        ++dropped_;
        return false;
    }
    const std::size_t before = packets_.size();
    const std::uint64_t arrival = arrivalCount_++;
    const Sample sample = sampleOf(packet);
    // Packets mostly arrive in order: the end is the usual place.
    hint_ = packets_.emplace_hint(hint_ == packets_.end() ? packets_.end() : std::next(hint_), key,
                                  Entry{std::move(packet), arrival});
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
    const bool haveBefore = haveLast_;
    const std::int64_t before = lastKey_;
    auto first = packets_.begin();
    if (haveLast_) {
        first = packets_.upper_bound(lastKey_);
        if (first == packets_.end()) {
            logger.debugStream() << "The packet sequence is broken [1]";
            haveLast_ = false;
            first = packets_.begin();
        }
    }
    bool haveGap = false;
    std::uint64_t gap = 0;
    std::size_t walked = 0;
    auto stop = first;
    for (; stop != packets_.end(); ++stop, ++walked) {
        const std::int64_t key = stop->first;
        if (haveGap && beyondGapRule(gap, distance(lastKey_, key))) {
            if (gaps_++ % 100 == 0) {
                const auto remaining =
                    static_cast<std::size_t>(std::distance(stop, packets_.end()));
                if (remaining == packets_.size() / 2) {
                    logger.warnStream() << "The packet sequence is broken [2] "
                                        << "check for two sensors on same IP";
                } else {
                    logger.debugStream() << "The packet sequence is broken [2] "
                                         << "could be a configuration error";
                }
            }
            break;
        }
        if (haveLast_) {
            gap = distance(lastKey_, key);
            haveGap = true;
        }
        lastKey_ = key;
        haveLast_ = true;
    }
    if (walked >= kInterleavings && walked < packets_.size()) {
        countOtherClock(first, stop, haveBefore, before, gap, logger);
    }
    for (auto it = first; it != stop; ++it) {
        forward(std::move(it->second.packet));
    }
    dropped_ += packets_.size() - walked;
    packets_.clear();
    hint_ = packets_.end();
}

void TimeOrderBuffer::countOtherClock(Map::const_iterator first, Map::const_iterator stop,
                                      bool haveBefore, std::int64_t before, std::uint64_t gap,
                                      const Logger& logger)
{
    // The packets left lie in runs, each key within the rule's reach of the
    // next. A run that reaches the walk's keys, or the key it went on from, is
    // the sequence's own: late packets, or another sender's keys too close to
    // tell apart. Any other run is a time base of its own, and another clock's
    // when the sequence went on amid it, its packets arriving between the
    // run's again and again. The sensor's own keys leave the sequence as a
    // block (a jump, a glitch, a restart), mixed with the sequence's only
    // where a few packets overtake each other.
    std::vector<std::uint64_t> walkArrivals;
    for (auto it = first; it != stop; ++it) {
        // Copies that continue the sequence show nothing of its pace.
        if (!duplicate(it->first, it->second)) {
            walkArrivals.push_back(it->second.arrival);
        }
    }
    std::sort(walkArrivals.begin(), walkArrivals.end());
    const std::uint64_t span = ruleSpan(gap);
    std::size_t counted = 0;
    std::vector<std::uint64_t> run;
    bool ownRun = false;
    bool haveKey = false;
    std::int64_t lastKey = 0;
    const auto endRun = [&] {
        if (!ownRun && run.size() > kInterleavings) {
            std::sort(run.begin(), run.end());
            std::size_t amid = 0;
            for (std::size_t i = 1; i < run.size(); ++i) {
                const auto next =
                    std::upper_bound(walkArrivals.begin(), walkArrivals.end(), run[i - 1]);
                amid += next != walkArrivals.end() && *next < run[i] ? 1 : 0;
            }
            counted += amid >= kInterleavings ? run.size() : 0;
        }
        run.clear();
        ownRun = false;
    };
    // The keys in order, the one the walk went on from among them.
    const auto visit = [&](std::int64_t key, bool own, std::uint64_t arrival) {
        if (haveKey && distance(lastKey, key) > span) {
            endRun();
        }
        haveKey = true;
        lastKey = key;
        ownRun = ownRun || own;
        if (!own) {
            run.push_back(arrival);
        }
    };
    bool beforeVisited = !haveBefore;
    for (auto it = packets_.cbegin(); it != packets_.cend(); ++it) {
        if (!beforeVisited && it->first > before) {
            visit(before, true, 0);
            beforeVisited = true;
        }
        const bool walkedHere =
            it->first >= first->first && (stop == packets_.cend() || it->first < stop->first);
        // A copy shows no time base: its first came with the others.
        if (!walkedHere && duplicate(it->first, it->second)) {
            continue;
        }
        visit(it->first, walkedHere, it->second.arrival);
    }
    if (!beforeVisited) {
        visit(before, true, 0);
    }
    endRun();
    if (counted == 0) {
        return;
    }
    bool line = false;
    for (std::size_t i = 0; i < counted; ++i) {
        line = otherClock_.count() || line;
    }
    if (line) {
        logger.warnStream() << "Point data of another clock on the sensor's address dropped ("
                            << otherClock_.total() << " so far)";
    }
}

TimeOrderBuffer::Sample TimeOrderBuffer::sampleOf(const Packet& packet)
{
    Sample sample{};
    std::copy_n(packet.begin(), std::min(packet.size(), sample.size()), sample.begin());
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

void TimeOrderBuffer::forgetLastKey()
{
    haveLast_ = false;
    hint_ = packets_.end();
}

} // namespace client
} // namespace korvanta
