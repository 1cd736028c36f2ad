#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

#include <algorithm>
#include <iterator>

#include <logging_manager/Logger.h>

namespace korvanta {
namespace client {

bool TimeOrderBuffer::insert(std::int64_t key, Packet&& packet)
{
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
    auto it = packets_.begin();
    if (lastKey_ != -1) {
        it = packets_.upper_bound(lastKey_);
        if (it == packets_.end()) {
            logger.debugStream() << "The packet sequence is broken [1]";
            lastKey_ = -1;
            it = packets_.begin();
        }
    }
    bool haveGap = false;
    std::int64_t gap = 0;
    for (; it != packets_.end(); ++it) {
        const std::int64_t key = it->first;
        if (haveGap && std::max(gap, kGapFloorNs) * 10 < key - lastKey_) {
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
            gap = key - lastKey_;
            haveGap = true;
        }
        lastKey_ = key;
        forward(std::move(it->second));
    }
    packets_.clear();
    hint_ = packets_.end();
}

void TimeOrderBuffer::forgetLastKey()
{
    lastKey_ = -1;
    hint_ = packets_.end();
}

} // namespace client
} // namespace korvanta
