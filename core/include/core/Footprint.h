#pragma once

#include <vector>

#include <Eigen/Core>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace korvanta {
namespace core {

/// The four corners of a tracked object's footprint, in the order front-left,
/// front-right, rear-right, rear-left (a clockwise walk).
using FootprintCorners = std::vector<Eigen::Matrix<float, 2, 1>>;

using FootprintPoint = boost::geometry::model::d2::point_xy<double, boost::geometry::cs::cartesian>;
/// Clockwise, closed polygon with an outer ring only, as zone queries expect.
using FootprintPolygon = boost::geometry::model::polygon<FootprintPoint>;

} // namespace core
} // namespace korvanta
