/*
 * Checks how setPose and getPose store a Pose in a SettingsManager and read it back. The fixture
 * moves the settings cursor to Sensor.Pose, and the tests use keys relative to it; getPose must
 * leave that cursor in place, also when it throws. Values are written either through setPose or by
 * hand through writeYPR. The orientationMethod key decides which stored orientation is used, and
 * missing or unreadable values surface as property tree exceptions.
 */
#include <cmath>
#include <string>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include "core/Pose.h"
#include "settings_manager/SettingsManager.h"

using korvanta::Pose;
using korvanta::SettingsManager;

namespace {

class PoseSettingsTest : public ::testing::Test
{
protected:
    // The manager puts its own root in front of this path, so path() reports Settings.Sensor.Pose.
    PoseSettingsTest() { settings.pathPush("Sensor.Pose"); }

    // Writes a complete pose in Euler form at the fixed position (1, 2, 3). The angles are stored
    // as given: units only labels them and converts nothing. Calling it again overwrites the same
    // keys, which also restores ones a test has deleted or spoiled.
    void writeYPR(const std::string& method, const std::string& units, float yaw, float pitch,
                  float roll)
    {
        settings.set<float>("Position.x", 1.0f);
        settings.set<float>("Position.y", 2.0f);
        settings.set<float>("Position.z", 3.0f);
        settings.set<std::string>("orientationMethod", method);
        settings.set<std::string>("EulerYPR.units", units);
        settings.set<float>("EulerYPR.yaw", yaw);
        settings.set<float>("EulerYPR.pitch", pitch);
        settings.set<float>("EulerYPR.roll", roll);
    }

    SettingsManager settings;
};

TEST_F(PoseSettingsTest, WrittenPoseReadsBackWithoutItsStamp)
{
    // Three different angles of mixed sign, so that swapped axes or a lost sign cannot go
    // unnoticed.
    const Eigen::Vector3f ypr(0.4f, -0.2f, 1.1f);
    Pose pose(Eigen::Vector3f(1.5f, -2.25f, 3.0f), korvanta::rotationExtrinsicYPRToQuaternion(ypr),
              77);
    korvanta::setPose(settings, pose);

    EXPECT_EQ(settings.path(), "Settings.Sensor.Pose");
    // The orientation is stored twice: as the quaternion named here, and as Euler angles in
    // degrees, where a yaw of 0.4 becomes about 22.918.
    EXPECT_EQ(settings.get<std::string>("orientationMethod"), "quaternion");
    EXPECT_EQ(settings.get<std::string>("EulerYPR.units"), "degrees");
    EXPECT_NEAR(settings.get<float>("EulerYPR.yaw"), 0.4f * 180.0f / 3.14159265f, 1e-3f);
    EXPECT_NEAR(settings.get<float>("EulerYPR.roll"), 1.1f * 180.0f / 3.14159265f, 1e-3f);

    const Pose back = korvanta::getPose(settings);
    EXPECT_EQ(settings.path(), "Settings.Sensor.Pose") << "the caller's cursor must not move";
    // The stamp of 77 is not among the stored values, so the pose read back has 0.
    EXPECT_EQ(back.stamp(), 0);
    EXPECT_TRUE(back.position().isApprox(pose.position()));
    EXPECT_TRUE(back.toTransform().isApprox(pose.toTransform(), 1e-6f));
}

TEST_F(PoseSettingsTest, WritingTwiceReplacesValuesInPlace)
{
    korvanta::setPose(settings, Pose());
    Pose moved;
    moved.setPosition(4, 5, 6);
    korvanta::setPose(settings, moved);
    // A property tree may hold several children of the same name, so a write that appended instead
    // of replacing would give 2 here.
    EXPECT_EQ(settings.getChildCount("Position"), 1);
    EXPECT_EQ(settings.getChildCount("Quaternion"), 1);
    EXPECT_EQ(settings.get<float>("Position.z"), 6.0f);
}

TEST_F(PoseSettingsTest, OrientationMethodIsReadWithoutRegardToCase)
{
    const float degreesToRadians = 3.1415927f / 180.0f;
    struct Case
    {
        std::string method;
        std::string units;
        float writtenYaw;
        float expectedYaw;
    };
    // 30 degrees must come back as about 0.5236, while 0.5 taken as degrees becomes about 0.0087,
    // so the two readings of units cannot be confused.
    const std::vector<Case> cases = {
        {"EulerYPR", "degrees", 30.0f, 30.0f * degreesToRadians},
        {"eulerypr", "radians", 0.5f, 0.5f},
        // Only "radians" exactly means radians; any other text means degrees.
        {"EULERYPR", "Radians", 0.5f, 0.5f * degreesToRadians},
        {"EulerYPR", "", 0.5f, 0.5f * degreesToRadians},
        // Unknown methods leave the identity, without an error.
        {"euler", "radians", 0.5f, 0.0f},
        {"", "radians", 0.5f, 0.0f},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.method + " / " + tc.units);
        writeYPR(tc.method, tc.units, tc.writtenYaw, 0.0f, 0.0f);
        const Pose pose = korvanta::getPose(settings);
        EXPECT_TRUE(pose.position().isApprox(Eigen::Vector3f(1, 2, 3)));
        // Pitch and roll are written as 0, so the yaw comes back unmixed.
        EXPECT_NEAR(pose.toRotationExtrinsicYPR()[0], tc.expectedYaw, 1e-6f);
        EXPECT_NEAR(pose.orientation().norm(), 1.0f, 1e-6f);
    }
}

TEST_F(PoseSettingsTest, QuaternionMethodInCapitalsIsAccepted)
{
    korvanta::setPose(
        settings, Pose(Eigen::Vector3f(0, 0, 0),
                       korvanta::rotationExtrinsicYPRToQuaternion(Eigen::Vector3f(1, 0, 0)), 0));
    // Replaces the lower-case name that setPose has stored.
    settings.set<std::string>("orientationMethod", "QUATERNION");
    settings.deleteChild("EulerYPR"); // proves the quaternion is what is read
    EXPECT_NEAR(korvanta::getPose(settings).toRotationExtrinsicYPR()[0], 1.0f, 1e-6f);
}

TEST_F(PoseSettingsTest, MissingValuesThrowTheSettingsErrors)
{
    // Each step starts from a complete set of keys, so the one value broken after it is the only
    // cause of the exception.
    writeYPR("eulerypr", "degrees", 1, 2, 3);
    settings.deleteChild("orientationMethod");
    EXPECT_THROW(korvanta::getPose(settings), boost::property_tree::ptree_bad_path);

    writeYPR("eulerypr", "degrees", 1, 2, 3);
    settings.set<std::string>("EulerYPR.pitch", "steep");
    // A value that is present but is no number gives bad_data, unlike a missing one, which gives
    // bad_path.
    EXPECT_THROW(korvanta::getPose(settings), boost::property_tree::ptree_bad_data);

    writeYPR("eulerypr", "degrees", 1, 2, 3);
    settings.deleteChild("Position");
    EXPECT_THROW(korvanta::getPose(settings), boost::property_tree::ptree_bad_path);
    // Three reads were cut short by exceptions, and the cursor is still where the fixture put it.
    EXPECT_EQ(settings.path(), "Settings.Sensor.Pose");
}

} // namespace
