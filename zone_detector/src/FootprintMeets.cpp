/*
 * Picks the test for whether a footprint meets a box by its shape, which the quad tree uses to
 * sort zones into quarters.
 */
#include "FootprintMeets.h"

#include <boost/geometry/algorithms/intersects.hpp>

#include "zone_detector/Sector.h"

namespace korvanta {
namespace filter {
namespace detection {

bool footprintMeets(const Zone& footprint, const BoostPolygon& polygon, const BoostBox& box)
{
    if (footprint.type() == Sector::TYPE_NAME) {
        return boost::geometry::intersects(footprint.envelope(), box);
    }
    return footprint.intersects(polygon);
}

} // namespace detection
} // namespace filter
} // namespace korvanta
