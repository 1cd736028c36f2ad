#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace korvanta {
class SettingsManager;

namespace utils {

// Unit of the angles handed to setYPR.
enum EAngleUnits : int { RADIANS = 0, DEGREES = 1 };

// Readers take the children of the current node ("x", "y", "z" and, for a
// quaternion, "w" first) and let the settings store's exceptions through.
Eigen::Matrix<float, 3, 1> getVector3f(const SettingsManager& settings);
Eigen::Quaternion<float> getQuaternion(const SettingsManager& settings);

void setVector3f(SettingsManager& settings, const Eigen::Matrix<float, 3, 1>& vector);
void setQuaternionf(SettingsManager& settings, const Eigen::Quaternion<float>& quaternion);
// Writes "units", then "yaw", "pitch" and "roll" (angles given in that order,
// in radians; converted to degrees when units is DEGREES).
void setYPR(SettingsManager& settings, const Eigen::Matrix<float, 3, 1>& angles, EAngleUnits units);

} // namespace utils
} // namespace korvanta
