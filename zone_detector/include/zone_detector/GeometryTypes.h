#pragma once

// Geometry models shared by the zone shapes, the 3-D zones and the counter
// lines. Only the model headers are pulled in here; the algorithms stay in
// the library's sources.
#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

namespace korvanta {
namespace filter {
namespace detection {

/// Planar point of the geometry library.
using BoostPoint = boost::geometry::model::d2::point_xy<double, boost::geometry::cs::cartesian>;

/// Polygon handed to the zone queries (and object footprints): clockwise, closed.
using BoostPolygon = boost::geometry::model::polygon<BoostPoint, true, true>;

/// Polygon a zone keeps: clockwise, open (the first vertex is not repeated).
using ZonePolygon = boost::geometry::model::polygon<BoostPoint, true, false>;

/// Axis-aligned box: minimum corner, maximum corner.
using BoostBox = boost::geometry::model::box<BoostPoint>;

/// Straight segment between two planar points.
using BoostSegment = boost::geometry::model::segment<BoostPoint>;

} // namespace detection
} // namespace filter
} // namespace korvanta
