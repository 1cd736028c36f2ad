#pragma once

#include <cstdint>

namespace korvanta {
namespace tavrix {

// The coordinate frame a tracked object is given in, as the server numbers it.
struct CoordinateFrame
{
    CoordinateFrame() = default;
    // Implicit: a frame number from the data stream is a coordinate frame.
    CoordinateFrame(std::int32_t frame) : value(frame) {}

    std::int32_t value{0};
};

inline bool operator==(const CoordinateFrame& a, const CoordinateFrame& b)
{
    return a.value == b.value;
}
inline bool operator!=(const CoordinateFrame& a, const CoordinateFrame& b)
{
    return a.value != b.value;
}

} // namespace tavrix
} // namespace korvanta
