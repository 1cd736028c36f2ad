#pragma once

#include "zone_detector/GeometryTypes.h"
#include "zone_detector/Zone.h"

namespace korvanta {
namespace filter {
namespace detection {

/// Whether a footprint may share a point with an axis-aligned box (given as
/// a closed clockwise polygon and as a box). Exact for polygon shapes. A
/// sector's own intersects() is false for a box lying wholly inside it, so
/// for sectors the sector's bounding box stands in: never a miss, at worst
/// a spare candidate.
bool footprintMeets(const Zone& footprint, const BoostPolygon& polygon, const BoostBox& box);

} // namespace detection
} // namespace filter
} // namespace korvanta
