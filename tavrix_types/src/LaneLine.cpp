/*
 * Compares lane lines in the x-y plane: an angle for each line, the difference of two angles, and
 * the shortest distance between two segments. Height is dropped from all of them.
 */
#include "tavrix_types/LaneLine.h"

#include "tavrix_types/AngleDiff.h"

#include <cmath>
#include <utility>

#include <boost/geometry/algorithms/distance.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/strategies/strategies.hpp>

namespace korvanta {
namespace tavrix {

namespace {

namespace bg = boost::geometry;
using PlanarPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using PlanarSegment = bg::model::segment<PlanarPoint>;

PlanarSegment planar(const LaneLine::Segment& segment)
{
    return PlanarSegment(PlanarPoint(segment.start.x, segment.start.y),
                         PlanarPoint(segment.end.x, segment.end.y));
}

} // namespace

LaneLine::LaneLine() : segment(Segment::createInvalid()) {}

LaneLine::LaneLine(Segment segmentValue, float scalarValue)
    : segment(std::move(segmentValue)), scalar(scalarValue)
{
}

float LaneLine::angle() const
{
    // Ends are ordered by growing x, so (1,0)-(0,1) and (0,1)-(1,0) both give -pi/4. With equal x
    // the stored order decides between pi/2 and -pi/2.
    const auto direction =
        segment.start.x > segment.end.x ? segment.start - segment.end : segment.end - segment.start;
    return std::atan2(direction.y, direction.x);
}

float LaneLine::angleTo(const LaneLine& other) const
{
    return kcl::angleDiff<float>(angle(), other.angle());
}

float LaneLine::distanceTo(const LaneLine& other) const
{
    // Segments that cross or touch give 0.
    return static_cast<float>(bg::distance(planar(segment), planar(other.segment)));
}

} // namespace tavrix
} // namespace korvanta
