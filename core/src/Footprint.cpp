// Footprint geometry of tracked objects. Boost.Geometry stays in this file so
// that the public state headers only pull in its model types.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

// GCC 12 at -O2 takes the rescale factor inside Boost.Geometry's overlay
// algorithms for uninitialised data (a known false positive), wherever they
// are inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#pragma GCC diagnostic pop

#include "core/State.h"
#include "core/StateValues.h"

namespace bg = boost::geometry;

namespace korvanta {
namespace core {
namespace {

FootprintCorners cornersOf(const Eigen::Matrix<float, 2, 2>& r, const Eigen::Matrix<float, 2, 1>& c,
                           float length, float width)
{
    const float l = length / 2.0f;
    const float w = width / 2.0f;
    return {c + r * Eigen::Matrix<float, 2, 1>(l, w), c + r * Eigen::Matrix<float, 2, 1>(l, -w),
            c + r * Eigen::Matrix<float, 2, 1>(-l, -w), c + r * Eigen::Matrix<float, 2, 1>(-l, w)};
}

FootprintPolygon polygonOf(const FootprintCorners& corners)
{
    FootprintPolygon polygon;
    auto& ring = polygon.outer();
    ring.reserve(corners.size() + 1);
    for (const auto& c : corners) {
        ring.emplace_back(static_cast<double>(c.x()), static_cast<double>(c.y()));
    }
    ring.push_back(ring.front());
    return polygon;
}

bool isFinite(const FootprintPolygon& polygon)
{
    return std::all_of(polygon.outer().begin(), polygon.outer().end(), [](const FootprintPoint& p) {
        return std::isfinite(p.x()) && std::isfinite(p.y());
    });
}

// Footprints are convex: they meet when a corner of one lies in the other or
// when two of their edges cross. Checking the edges also covers footprints
// that cross without either holding a corner of the other.
bool edgesCross(const FootprintPolygon& a, const FootprintPolygon& b)
{
    using Segment = bg::model::referring_segment<const FootprintPoint>;
    const auto& ra = a.outer();
    const auto& rb = b.outer();
    for (std::size_t i = 0; i + 1 < ra.size(); ++i) {
        const Segment sa(ra[i], ra[i + 1]);
        for (std::size_t j = 0; j + 1 < rb.size(); ++j) {
            if (bg::intersects(sa, Segment(rb[j], rb[j + 1]))) {
                return true;
            }
        }
    }
    return false;
}

double cornerDistance(const FootprintPolygon& from, const FootprintPolygon& to, double best)
{
    for (const auto& point : from.outer()) {
        best = std::min(best, static_cast<double>(bg::distance(point, to)));
    }
    return best;
}

} // namespace

FootprintCorners State::getCorners2D() const
{
    const float length = dimensions ? dimensions->length : 0.0f;
    const float width = dimensions ? dimensions->width : 0.0f;
    return cornersOf(rotationMatrix(), centroid2D(), length, width);
}

FootprintPolygon State::getBoostPolygon() const { return polygonOf(getCorners2D()); }

double State::overlap(const State& other) const
{
    const FootprintPolygon a = getBoostPolygon();
    const FootprintPolygon b = other.getBoostPolygon();
    if (!isFinite(a) || !isFinite(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // A footprint without area shares none: skip the overlay, which is not
    // meant for degenerate rings.
    if (bg::area(a) == 0.0 || bg::area(b) == 0.0) {
        return 0.0;
    }
    std::vector<FootprintPolygon> joined;
    bg::union_(a, b, joined);
    double u = 0.0;
    for (const auto& p : joined) {
        u += bg::area(p);
    }
    std::deque<FootprintPolygon> common;
    bg::intersection(a, b, common);
    const double i = common.empty() ? 0.0 : bg::area(common.front());
    if (std::fabs(u) <= std::numeric_limits<double>::epsilon()) {
        return 0.0;
    }
    return i / u;
}

double State::distance(const State& other) const
{
    const FootprintPolygon a = getBoostPolygon();
    const FootprintPolygon b = other.getBoostPolygon();
    if (!isFinite(a) || !isFinite(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double best = std::numeric_limits<double>::max();
    best = cornerDistance(a, b, best);
    best = cornerDistance(b, a, best);
    if (best > 0.0 && edgesCross(a, b)) {
        return 0.0;
    }
    return best;
}

FootprintCorners StateValues::getCorners2D() const
{
    return cornersOf(rotationMatrix(), centroid2D(), length, width);
}

FootprintPolygon StateValues::getBoostPolygon() const { return polygonOf(getCorners2D()); }

} // namespace core
} // namespace korvanta
