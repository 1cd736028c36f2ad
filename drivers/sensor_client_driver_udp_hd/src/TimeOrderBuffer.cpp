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

bool TimeOrderBuffer::continues(std::int64_t key, std::int64_t now) const
{
    if (lastKey_ == -1) {
        return true;
    }
    if (key <= lastKey_) {
        return false;
    }
    // The sensor's clock runs on while nothing is forwarded: the allowance
    // grows by the real time since the last forwarded packet.
    const auto elapsed =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - lastForwardNs_));
    return !beyondGapRule(lastGap_, distance(lastKey_, key), elapsed);
}

bool TimeOrderBuffer::insert(std::int64_t key, Packet&& packet)
{
    if (heldSince_ == -1 && lastKey_ != -1) {
        const std::int64_t now = steadyNowNs();
        if (!continues(key, now)) {
            heldSince_ = now;
        }
    }
    const std::size_t before = packets_.size();
    // Packets mostly arrive in order: the end is the usual place.
    hint_ = packets_.emplace_hint(hint_ == packets_.end() ? packets_.end() : std::next(hint_), key,
                                  std::move(packet));
    return packets_.size() != before;
}

void TimeOrderBuffer::step(const Forward& forward, const Logger& logger)
{
    if (packets_.size() < kDepth) {
        return;
    }
    const std::int64_t now = steadyNowNs();
    auto it = packets_.begin();
    if (lastKey_ != -1) {
        it = packets_.upper_bound(lastKey_);
        if (it == packets_.end() || !continues(it->first, now)) {
            // Nothing here continues the sequence: another sender's clock on
            // the sensor's address, or the sensor's own clock jumped. These
            // packets wait until the sequence has been silent beyond the gap
            // rule in real time; a packet that continues it meanwhile is
            // forwarded and the rest are dropped. Following them at once
            // would let one burst from another clock displace the sensor.
            if (heldSince_ == -1) {
                heldSince_ = now;
            }
            if (distance(heldSince_, now) <= ruleSpan(lastGap_)) {
                if (packets_.size() >= kHoldBound) {
                    heldDropped_ += packets_.size();
                    packets_.clear();
                    hint_ = packets_.end();
                }
                return;
            }
            if (it == packets_.end()) {
                logger.debugStream() << "The packet sequence is broken [1]";
                it = packets_.begin();
            }
            lastKey_ = -1;
        }
    }
    heldSince_ = -1;
    bool haveGap = false;
    std::uint64_t gap = 0;
    for (; it != packets_.end(); ++it) {
        const std::int64_t key = it->first;
        if (haveGap && beyondGapRule(gap, distance(lastKey_, key))) {
            const std::uint64_t before = gaps_++;
            if (before % 100 == 0) {
                const auto remaining = static_cast<std::size_t>(std::distance(it, packets_.end()));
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
        if (lastKey_ != -1) {
            gap = distance(lastKey_, key);
            haveGap = true;
        }
        lastKey_ = key;
        lastGap_ = gap;
        lastForwardNs_ = now;
        forward(std::move(it->second));
    }
    packets_.clear();
    hint_ = packets_.end();
}

void TimeOrderBuffer::forgetLastKey()
{
    lastKey_ = -1;
    lastGap_ = 0;
    heldSince_ = -1;
    hint_ = packets_.end();
}

} // namespace client
} // namespace korvanta
