#pragma once

#include <Eigen/Core>

#include "core/Footprint.h"
#include "core/State.h"

namespace korvanta {
namespace core {

/// A tracked object's state as 20 plain floats, in the order of the data
/// stream: position, velocity, acceleration, centroid (3 each), length, width,
/// height, anchor (3), heading, heading rate.
struct StateValues
{
    Eigen::Matrix<float, 3, 1> position;
    Eigen::Matrix<float, 3, 1> velocity;
    Eigen::Matrix<float, 3, 1> acceleration;
    Eigen::Matrix<float, 3, 1> centroid;
    float length;
    float width;
    float height;
    Eigen::Matrix<float, 3, 1> anchor;
    float heading;
    float headingRate;

    static constexpr int VALUE_COUNT = 20;

    /// Every value a quiet NaN: nothing known yet.
    StateValues();
    StateValues(float px, float py, float pz, float vx, float vy, float vz, float ax, float ay,
                float az, float cx, float cy, float cz, float length, float width, float height,
                float anchorX, float anchorY, float anchorZ, float heading, float headingRate);
    /// Takes the means and dimensions of the state and its centroid; the values
    /// of a part the state lacks are quiet NaN.
    StateValues(const State& state);
    StateValues(State&& state);
    StateValues(const StateValues&) = default;
    StateValues(StateValues&&) = default;
    StateValues& operator=(const StateValues&) = default;
    StateValues& operator=(StateValues&&) = default;
    StateValues& operator=(const State& state);

    /// All 20 values equal within single-precision epsilon (NaN never equals).
    bool operator==(const StateValues& other) const;
    /// False unless the state has all six parts; covariances are not compared.
    bool operator==(const State& state) const;

    Eigen::Matrix<float, 2, 2> rotationMatrix() const;
    /// Computed from position, anchor and heading; the stored centroid is not used.
    Eigen::Matrix<float, 2, 1> centroid2D() const;
    FootprintCorners getCorners2D() const;
    FootprintPolygon getBoostPolygon() const;
};

bool operator==(const State& state, const StateValues& values);

} // namespace core
} // namespace korvanta
