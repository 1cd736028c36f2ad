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
/// emptied. Not thread-safe: one I/O thread owns it.
class TimeOrderBuffer
{
public:
    using Packet = std::vector<std::uint8_t>;
    using Forward = std::function<void(Packet&&)>;

    static constexpr std::size_t kDepth = 30;
    /// Smallest gap taken as normal between two packets, in nanoseconds.
    static constexpr std::int64_t kGapFloorNs = 600000;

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

private:
    using Map = std::map<std::int64_t, Packet>;

    Map packets_;
    Map::iterator hint_ = packets_.end();
    std::int64_t lastKey_ = -1;
    std::uint64_t gaps_ = 0;
};

} // namespace client
} // namespace korvanta
