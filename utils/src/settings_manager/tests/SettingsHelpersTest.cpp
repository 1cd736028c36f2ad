/*
 * Checks the text that angles, vectors and quaternions are stored as, that the latter two read
 * back exactly, and that a scope-bound guard leaves the settings cursor where it found it. The
 * value tests write through the helpers and then compare stored text, returned values or both. The
 * guard tests watch path() inside and after each scope, because the guards and the manager share
 * one cursor.
 */
#include "TestText.h"

#include <settings_manager/SettingsHelpers.h>
#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>

#include <cstring>
#include <memory>

using korvanta::SettingsManager;
using korvanta::utils::SettingsPathManager;
namespace utils = korvanta::utils;
namespace pt = boost::property_tree;

// The vector is in radians. With units 1 a yaw of 1 is stored as 57.2957802, while 0 and the
// unrecognised 2 store the number unconverted.
TEST(SettingsHelpers, YawPitchRollAreWrittenInTheGivenUnits)
{
    struct Case
    {
        int units;
        const char* unitsText;
        const char* yaw;
        const char* pitch;
        const char* roll;
    };
    for (const Case& c :
         {Case{1, "degrees", "57.2957802", "0", "-28.6478901"},
          Case{0, "radians", "1", "0", "-0.5"}, Case{2, "unknown", "1", "0", "-0.5"}}) {
        SCOPED_TRACE(c.unitsText);
        SettingsManager settings;
        utils::setYPR(settings, Eigen::Vector3f(1.0F, 0.0F, -0.5F),
                      static_cast<utils::EAngleUnits>(c.units));
        EXPECT_EQ(c.unitsText, settings.get<std::string>("units"));
        EXPECT_EQ(c.yaw, settings.get<std::string>("yaw"));
        EXPECT_EQ(c.pitch, settings.get<std::string>("pitch"));
        EXPECT_EQ(c.roll, settings.get<std::string>("roll"));
    }
    SettingsManager settings;
    utils::setYPR(settings, Eigen::Vector3f(0.1F, 0.2F, 0.3F), utils::DEGREES);
    EXPECT_EQ("{\"Settings\":{\"units\":\"degrees\",\"yaw\":\"5.72957802\",\"pitch\":\"11.459156\","
              "\"roll\":\"17.1887341\"}}",
              jsonOf(settings));
}

TEST(SettingsHelpers, VectorsAndQuaternionsRoundTripBitForBit)
{
    SettingsManager settings;
    // Nine significant digits are enough to restore a float exactly, so the bytes must match even
    // for 1e-20.
    const Eigen::Quaternionf q(0.123456789F, -0.987654321F, 1e-20F,
                               3.0F); // not normalised on purpose
    utils::setQuaternionf(settings, q);
    const Eigen::Quaternionf back = utils::getQuaternion(settings);
    EXPECT_EQ(0, std::memcmp(q.coeffs().data(), back.coeffs().data(), 4 * sizeof(float)));
    EXPECT_EQ(
        "{\"Settings\":{\"w\":\"0.123456791\",\"x\":\"-0.987654328\",\"y\":\"9.99999968e-21\",\"z\":\"3\"}}",
        jsonOf(settings));

    // The vector also uses the keys x, y and z, so it needs a node of its own or it would
    // overwrite the quaternion's values.
    settings.pathPush("Position");
    const Eigen::Vector3f v(1.5F, -2.25F, 1e-7F);
    utils::setVector3f(settings, v);
    EXPECT_EQ(v, utils::getVector3f(settings));
}

TEST(SettingsHelpers, ReadersLetTheStoresErrorsThrough)
{
    SettingsManager settings;
    settings.set<float>("x", 1.0F);
    settings.set<float>("y", 2.0F);
    EXPECT_THROW(utils::getVector3f(settings), pt::ptree_bad_path);
    settings.set<std::string>("z", "north");
    EXPECT_THROW(utils::getVector3f(settings), pt::ptree_bad_data);
    // Here w is missing and z holds "north". Getting bad_path rather than bad_data shows that w is
    // looked up before z is converted.
    EXPECT_THROW(utils::getQuaternion(settings), pt::ptree_bad_path);
}

TEST(SettingsPathGuard, PushesForTheLengthOfAScope)
{
    SettingsManager settings;
    {
        // Index -1 pushes the text as a dotted path, so one guard enters two nodes and its
        // destructor leaves both.
        SettingsPathManager outer(settings, "a.b", -1);
        EXPECT_EQ("Settings.a.b", settings.path());
        {
            SettingsPathManager inner(settings, "Zone", 0);
            EXPECT_EQ("Settings.a.b.Zone", settings.path());
            // Declared after inner, so it is destroyed first and the pops run in reverse order of
            // the pushes.
            auto held = std::make_unique<SettingsPathManager>(settings, "c");
            EXPECT_EQ("Settings.a.b.Zone.c", settings.path());
        }
        EXPECT_EQ("Settings.a.b", settings.path());
    }
    EXPECT_EQ("Settings", settings.path());
}

TEST(SettingsPathGuard, ARefusedIndexBuildsNoGuard)
{
    SettingsManager settings;
    settings.add<std::string>("Zone", "0");
    settings.add<std::string>("Zone", "1");
    settings.pathPush("outer");
    settings.pathPop();
    try {
        // With two Zone children index 5 is refused. The constructor throws, so no destructor will
        // pop, and the failed push must leave nothing to undo.
        SettingsPathManager guard(settings, "Zone", 5);
        FAIL() << "no error";
    } catch (const pt::ptree_error& e) {
        EXPECT_STREQ("Cannot access 5 with node named Zone", e.what());
    }
    EXPECT_EQ("Settings", settings.path());
    settings.pathPush("p");
    EXPECT_EQ("Settings", settings.pathPop());
}
