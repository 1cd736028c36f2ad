/*
 * Derives geometry from a state whose parts may each be absent. The centroid is the position less
 * the anchor offset turned by the heading, so centroid() builds on centroid2D(), which builds on
 * rotationMatrix(). A missing input gives NaN in some results and a neutral value in others.
 */
#include "core/State.h"

#include <cmath>
#include <limits>

namespace korvanta {
namespace core {
namespace {

const double PI = std::acos(-1.0);
const double TWO_PI = 2.0 * PI;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

Eigen::Matrix<float, 2, 2> State::rotationMatrix() const
{
    if (!heading) {
        return Eigen::Matrix<float, 2, 2>::Identity();
    }
    const float h = heading->mean;
    Eigen::Matrix<float, 2, 2> r;
    r << std::cos(h), -std::sin(h), std::sin(h), std::cos(h);
    return r;
}

Eigen::Matrix<float, 2, 1> State::centroid2D() const
{
    if (!position) {
        return Eigen::Matrix<float, 2, 1>(NaN, NaN);
    }
    Eigen::Matrix<float, 2, 1> anchor(0.0f, 0.0f);
    if (dimensions) {
        anchor = Eigen::Matrix<float, 2, 1>(dimensions->anchor.x, dimensions->anchor.y);
    }
    // With position (5, 5), anchor (1, 0) and a heading of a quarter turn, the offset turns to (0,
    // 1) and the centroid is (5, 4).
    return position->mean.head<2>() - rotationMatrix() * anchor;
}

Eigen::Matrix<float, 3, 1> State::centroid() const
{
    if (!position) {
        return Eigen::Matrix<float, 3, 1>(NaN, NaN, NaN);
    }
    const Eigen::Matrix<float, 2, 1> c = centroid2D();
    const double anchorZ = dimensions ? dimensions->anchor.z : 0.0;
    return Eigen::Matrix<float, 3, 1>(c.x(), c.y(),
                                      static_cast<float>(position->mean.z() - anchorZ));
}

float State::getSquaredDistance(const State& a, const State& b)
{
    if (!a.position || !b.position) {
        return NaN;
    }
    const Eigen::Matrix<float, 3, 1> d = a.position->mean - b.position->mean;
    return d.x() * d.x() + (d.y() * d.y() + d.z() * d.z());
}

float State::relativeHeading(const State& other) const
{
    if (!heading || !other.heading) {
        return NaN;
    }
    const float d = heading->mean - other.heading->mean;
    // Wraps the difference into -pi to pi: headings 3 and -3 differ by 6, which becomes 9.14, then
    // 2.86 after fmod, then -0.28.
    float wrapped = static_cast<float>(std::fmod(static_cast<double>(d) + PI, TWO_PI));
    // fmod keeps the sign of its first argument, so a negative remainder is raised by one turn.
    if (wrapped < 0.0f) {
        wrapped = static_cast<float>(wrapped + TWO_PI);
    }
    return static_cast<float>(wrapped - PI);
}

float State::velocityHeading() const
{
    if (!velocity) {
        // No velocity gives 0, the same value as motion along +x, not NaN.
        return 0.0f;
    }
    return std::atan2(velocity->mean.y(), velocity->mean.x());
}

boost::optional<State::Gaussian2> State::position2D() const { return convertTo2D(position); }

boost::optional<State::Gaussian2> State::velocity2D() const { return convertTo2D(velocity); }

boost::optional<State::Gaussian2> State::acceleration2D() const
{
    return convertTo2D(acceleration);
}

boost::optional<State::Gaussian2> State::convertTo2D(const boost::optional<Gaussian3>& part)
{
    if (!part) {
        return boost::none;
    }
    // The upper left block keeps the x-y correlation when z is dropped.
    return Gaussian2(part->mean.head<2>(), part->covariance.topLeftCorner<2, 2>());
}

} // namespace core
} // namespace korvanta
