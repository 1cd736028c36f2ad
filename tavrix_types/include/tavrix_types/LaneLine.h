#pragma once

#include "tavrix_types/LineSegment.h"

#include <core/Frames.h>

namespace korvanta {
namespace tavrix {

// A lane marking on the ground plane, with one value carried along.
struct LaneLine
{
    using Segment = kcl::LineSegment<float, frames::Ground>;

    // An invalid (NaN) segment.
    LaneLine();
    LaneLine(Segment segment, float scalar);

    // Direction towards growing x, in [-pi/2, pi/2].
    float angle() const;
    // angle() - other.angle() wrapped into [-pi, pi).
    float angleTo(const LaneLine& other) const;
    // Planar distance between the two segments; 0 when they cross.
    float distanceTo(const LaneLine& other) const;

    Segment segment;
    float scalar{0.0F};
};

} // namespace tavrix
} // namespace korvanta
