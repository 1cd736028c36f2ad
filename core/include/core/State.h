#pragma once

#include <iosfwd>

#include <Eigen/Core>
#include <boost/optional.hpp>

#include "core/Dimensions.h"
#include "core/Footprint.h"
#include "core/Frames.h"
#include "core/Gaussian.h"

namespace korvanta {
namespace core {

/// Kinematic state of one tracked object. Every part is optional and carries
/// its uncertainty.
///
/// Operations that need a part which is absent give a quiet NaN result
/// (centroid, squared distance, relative heading, footprint overlap and
/// distance), except where a neutral value is the natural answer: the heading
/// rotation is the identity without a heading, the anchor is zero without
/// dimensions and the velocity heading is 0 without a velocity.
struct State
{
    using Gaussian3 = Gaussian<float, 3>;
    using Gaussian2 = Gaussian<float, 2>;
    using Gaussian1 = Gaussian<float, 1>;
    using Dims = Dimensions<float, frames::Trackable>;

    boost::optional<Gaussian3> position;
    boost::optional<Gaussian3> velocity;
    boost::optional<Gaussian3> acceleration;
    /// Radians, measured from the x axis towards y.
    boost::optional<Gaussian1> heading;
    boost::optional<Gaussian1> headingRate;
    boost::optional<Dims> dimensions;

    State() = default;
    State(const State&) = default;
    State(State&&) = default;
    State& operator=(const State&) = default;
    State& operator=(State&&) = default;
    ~State() = default;

    /// Rotation by the heading; the identity without a heading.
    Eigen::Matrix<float, 2, 2> rotationMatrix() const;
    /// Centre of the footprint on the ground; NaN without a position.
    Eigen::Matrix<float, 2, 1> centroid2D() const;
    /// Centre of the footprint; NaN without a position.
    Eigen::Matrix<float, 3, 1> centroid() const;

    /// Footprint corners around the centroid, turned by the heading; all four
    /// coincide with the centroid without dimensions.
    FootprintCorners getCorners2D() const;
    FootprintPolygon getBoostPolygon() const;
    /// Intersection area over union area of the two footprints, 0 to 1; NaN
    /// when either state has no position.
    double overlap(const State& other) const;
    /// Smallest distance between the two footprints: 0 when they touch, cross
    /// or one holds the other; NaN when either state has no position.
    double distance(const State& other) const;
    /// Squared 3-D distance of the position means; NaN when either is absent.
    static float getSquaredDistance(const State& a, const State& b);
    /// This heading minus the other's, wrapped into [-pi, pi); NaN when either
    /// is absent.
    float relativeHeading(const State& other) const;
    /// Direction of the velocity mean; 0 without a velocity.
    float velocityHeading() const;

    boost::optional<Gaussian2> position2D() const;
    boost::optional<Gaussian2> velocity2D() const;
    boost::optional<Gaussian2> acceleration2D() const;

private:
    static boost::optional<Gaussian2> convertTo2D(const boost::optional<Gaussian3>& part);
};

/// Multi-line text form, one titled section per part.
std::ostream& operator<<(std::ostream& os, const State& state);

} // namespace core
} // namespace korvanta
