// Reading and writing poses in a settings tree.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/Pose.h"
#include "settings_manager/SettingsHelpers.h"
#include "settings_manager/SettingsManager.h"

namespace korvanta {
namespace {

std::string toLower(std::string text)
{
    // tolower() is undefined for negative values other than EOF, so the characters go through
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// The stamp is not read and stays 0.
Pose getPose(const SettingsManager& settings)
{
    // A disposable cursor starting at the caller's node: the caller's path
    // stack stays untouched.
    SettingsManager cursor(settings);
    Pose pose;

    cursor.pathPush("Position");
    pose.setPosition(utils::getVector3f(cursor));
    cursor.pathPop();

    // Compared in lower case, so "EulerYPR" matches. A method that fits neither case leaves the
    // identity orientation.
    const std::string method = toLower(cursor.get<std::string>("orientationMethod"));
    if (method == "quaternion") {
        cursor.pathPush("Quaternion");
        pose.setOrientation(utils::getQuaternion(cursor));
        cursor.pathPop();
    } else if (method == "eulerypr") {
        cursor.pathPush("EulerYPR");
        pose.setOrientation(getQuaternionFromYPR(cursor));
        cursor.pathPop();
    }
    return pose;
}

Eigen::Quaternionf getQuaternionFromYPR(const SettingsManager& settings)
{
    Eigen::Vector3f ypr(settings.get<float>("yaw"), settings.get<float>("pitch"),
                        settings.get<float>("roll"));
    // Anything but exactly "radians" counts as degrees: 90 becomes 90 * 3.1415927 / 180, about
    // 1.5708.
    if (settings.get<std::string>("units") != "radians") {
        for (int i = 0; i < 3; ++i) {
            ypr[i] = ypr[i] * 3.1415927f / 180.0f;
        }
    }
    return rotationExtrinsicYPRToQuaternion(ypr);
}

// Writes at the caller's current node, and each push is matched by a pop, so the path is as before
// on return. The stamp is not stored.
void setPose(SettingsManager& settings, Pose pose)
{
    const Eigen::Matrix4f transform = pose.toTransform();
    Eigen::Quaternionf q(Eigen::Matrix3f(transform.block<3, 3>(0, 0)));
    // Removes what rounding added on the way through the matrix, so a unit quaternion is stored.
    q.normalize();

    settings.pathPush("Position");
    utils::setVector3f(settings, transform.block<3, 1>(0, 3));
    settings.pathPop();

    // Makes getPose() take the quaternion; the angles below describe the same rotation in the
    // order getQuaternionFromYPR() expects.
    settings.set<std::string>("orientationMethod", "quaternion");

    settings.pathPush("Quaternion");
    utils::setQuaternionf(settings, q);
    settings.pathPop();

    settings.pathPush("EulerYPR");
    utils::setYPR(settings, quaternionToRotationExtrinsicYPR(pose.orientation()), utils::DEGREES);
    settings.pathPop();
}

} // namespace korvanta
