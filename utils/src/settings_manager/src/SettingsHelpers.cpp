/*
 * Stores Eigen float vectors, quaternions and yaw/pitch/roll angles in a SettingsManager as one
 * float per named key, and builds the vectors and quaternions back from those same keys.
 */
#include "settings_manager/SettingsHelpers.h"

#include "settings_manager/SettingsManager.h"

namespace korvanta {
namespace utils {

namespace {
// The float nearest to 180 / pi.
constexpr float RADIANS_TO_DEGREES = 57.29578F;
} // namespace

Eigen::Matrix<float, 3, 1> getVector3f(const SettingsManager& settings)
{
    const float x = settings.get<float>("x");
    const float y = settings.get<float>("y");
    const float z = settings.get<float>("z");
    return Eigen::Matrix<float, 3, 1>(x, y, z);
}

Eigen::Quaternion<float> getQuaternion(const SettingsManager& settings)
{
    const float w = settings.get<float>("w");
    const float x = settings.get<float>("x");
    const float y = settings.get<float>("y");
    const float z = settings.get<float>("z");
    // Eigen's constructor takes w first, although its internal coefficient order is x, y, z, w.
    return Eigen::Quaternion<float>(w, x, y, z);
}

void setVector3f(SettingsManager& settings, const Eigen::Matrix<float, 3, 1>& vector)
{
    settings.set<float>("x", vector.x());
    settings.set<float>("y", vector.y());
    settings.set<float>("z", vector.z());
}

void setQuaternionf(SettingsManager& settings, const Eigen::Quaternion<float>& quaternion)
{
    settings.set<float>("w", quaternion.w());
    settings.set<float>("x", quaternion.x());
    settings.set<float>("y", quaternion.y());
    settings.set<float>("z", quaternion.z());
}

// Expects the angles in radians, ordered yaw, pitch, roll, and records under "units" which unit
// the written numbers are in.
void setYPR(SettingsManager& settings, const Eigen::Matrix<float, 3, 1>& angles, EAngleUnits units)
{
    float factor = 1.0F;
    switch (units) {
    case RADIANS: settings.set<std::string>("units", "radians"); break;
    case DEGREES:
        settings.set<std::string>("units", "degrees");
        // A yaw of 1.5708 radians is written as about 90.
        factor = RADIANS_TO_DEGREES;
        break;
    // Any other unit value leaves the factor at 1, so the numbers are written unscaled.
    default: settings.set<std::string>("units", "unknown"); break;
    }
    settings.set<float>("yaw", angles[0] * factor);
    settings.set<float>("pitch", angles[1] * factor);
    settings.set<float>("roll", angles[2] * factor);
}

} // namespace utils
} // namespace korvanta
