/*
 * Holds the parts of a State as plain floats, with NaN for whatever the state lacks, and compares
 * such sets value by value. Assignment from a State does the conversion, and both converting
 * constructors end up in it. Comparison goes through flatten(), which fixes the order of the 20
 * values. The rotation and the 2D centroid are worked out from the stored floats alone.
 */
#include "core/StateValues.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/AlmostEq.h"

namespace korvanta {
namespace core {
namespace {

constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
const Eigen::Matrix<float, 3, 1> NAN3(NAN_VALUE, NAN_VALUE, NAN_VALUE);

// The 20 values in stream order, for comparisons value by value.
using Flat = Eigen::Matrix<float, StateValues::VALUE_COUNT, 1>;

Flat flatten(const StateValues& v)
{
    Flat f;
    // Eigen's comma initialiser must receive exactly 20 coefficients: five vectors of three and
    // five scalars.
    f << v.position, v.velocity, v.acceleration, v.centroid, v.length, v.width, v.height, v.anchor,
        v.heading, v.headingRate;
    return f;
}

bool allAlmostEq(const Flat& a, const Flat& b)
{
    for (int i = 0; i < StateValues::VALUE_COUNT; ++i) {
        if (!almostEq(a[i], b[i], FLT_EPSILON)) {
            return false;
        }
    }
    return true;
}

Eigen::Matrix<float, 3, 1> meanOr(const boost::optional<State::Gaussian3>& part)
{
    return part ? part->mean : NAN3;
}

} // namespace

StateValues::StateValues()
    : position(NAN3)
    , velocity(NAN3)
    , acceleration(NAN3)
    , centroid(NAN3)
    , length(NAN_VALUE)
    , width(NAN_VALUE)
    , height(NAN_VALUE)
    , anchor(NAN3)
    , heading(NAN_VALUE)
    , headingRate(NAN_VALUE)
{
}

StateValues::StateValues(float px, float py, float pz, float vx, float vy, float vz, float ax,
                         float ay, float az, float cx, float cy, float cz, float length_,
                         float width_, float height_, float anchorX, float anchorY, float anchorZ,
                         float heading_, float headingRate_)
    : position(px, py, pz)
    , velocity(vx, vy, vz)
    , acceleration(ax, ay, az)
    , centroid(cx, cy, cz)
    , length(length_)
    , width(width_)
    , height(height_)
    , anchor(anchorX, anchorY, anchorZ)
    , heading(heading_)
    , headingRate(headingRate_)
{
}

// Starting from the all-NaN default gives the assignment a fully built object to overwrite.
StateValues::StateValues(const State& state) : StateValues() { *this = state; }

// The cast selects the const State& constructor, so nothing is moved out of the argument.
StateValues::StateValues(State&& state) : StateValues(static_cast<const State&>(state)) {}

// Overwrites every field, so no value from an earlier state survives.
StateValues& StateValues::operator=(const State& state)
{
    position = meanOr(state.position);
    velocity = meanOr(state.velocity);
    acceleration = meanOr(state.acceleration);
    // State::centroid() takes a missing anchor as zero, so without dimensions the centroid equals
    // the position while anchor below is NaN.
    centroid = state.centroid();
    if (state.dimensions) {
        length = state.dimensions->length;
        width = state.dimensions->width;
        height = state.dimensions->height;
        anchor = Eigen::Matrix<float, 3, 1>(state.dimensions->anchor.x, state.dimensions->anchor.y,
                                            state.dimensions->anchor.z);
    } else {
        length = width = height = NAN_VALUE;
        anchor = NAN3;
    }
    heading = state.heading ? state.heading->mean : NAN_VALUE;
    headingRate = state.headingRate ? state.headingRate->mean : NAN_VALUE;
    return *this;
}

bool StateValues::operator==(const StateValues& other) const
{
    return allAlmostEq(flatten(*this), flatten(other));
}

bool StateValues::operator==(const State& state) const
{
    // A state with any of its six parts missing is unequal to all values, even to those built from
    // it.
    if (!state.position || !state.velocity || !state.acceleration || !state.heading ||
        !state.headingRate || !state.dimensions) {
        return false;
    }
    return allAlmostEq(flatten(*this), flatten(StateValues(state)));
}

Eigen::Matrix<float, 2, 2> StateValues::rotationMatrix() const
{
    Eigen::Matrix<float, 2, 2> r;
    // A NaN heading makes the whole matrix NaN, where State::rotationMatrix() falls back to
    // identity.
    r << std::cos(heading), -std::sin(heading), std::sin(heading), std::cos(heading);
    return r;
}

Eigen::Matrix<float, 2, 1> StateValues::centroid2D() const
{
    // Worked out afresh from position, heading and anchor; the stored centroid is not read.
    return position.head<2>() - rotationMatrix() * anchor.head<2>();
}

bool operator==(const State& state, const StateValues& values) { return values == state; }

} // namespace core
} // namespace korvanta
