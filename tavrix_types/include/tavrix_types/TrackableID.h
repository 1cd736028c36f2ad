#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

namespace korvanta {
namespace tavrix {

// The track number of one tracked object; the key of every per-track map.
struct TrackableID
{
    TrackableID() = default;
    // Implicit: a track number from the data stream is a track identifier.
    TrackableID(std::uint64_t trackId) : id(trackId) {}

    std::uint64_t id{0};
};

inline bool operator==(const TrackableID& a, const TrackableID& b) { return a.id == b.id; }
inline bool operator!=(const TrackableID& a, const TrackableID& b) { return a.id != b.id; }
inline bool operator<(const TrackableID& a, const TrackableID& b) { return a.id < b.id; }
inline bool operator>(const TrackableID& a, const TrackableID& b) { return a.id > b.id; }
inline bool operator<=(const TrackableID& a, const TrackableID& b) { return a.id <= b.id; }
inline bool operator>=(const TrackableID& a, const TrackableID& b) { return a.id >= b.id; }

inline std::ostream& operator<<(std::ostream& out, const TrackableID& trackId)
{
    return out << trackId.id;
}

} // namespace tavrix
} // namespace korvanta

namespace std {
template <>
struct hash<korvanta::tavrix::TrackableID>
{
    std::size_t operator()(const korvanta::tavrix::TrackableID& trackId) const noexcept
    {
        return std::hash<std::uint64_t>()(trackId.id);
    }
};
} // namespace std
