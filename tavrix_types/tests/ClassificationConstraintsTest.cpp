/*
 * Follows the speed and size limits per class through one process: none at first, then those read
 * from a JSON settings file, then the same ones after a second load. One helper compares four
 * optional limits with what getClassConstraints() returns, and the test calls it at each stage.
 * The stages depend on their order, and a test that loaded settings earlier in the same process
 * would upset the first one.
 */
#include <tavrix_types/Classification.h>

#include <settings_manager/SettingsManager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace korvanta {
namespace tavrix {
namespace {

using Limits = Classification::Constraints;

struct ExpectedLimits
{
    // Not owned; the object must outlive the expectLimits() call, which holds for the static
    // constants and for a temporary passed to expectNoLimits().
    const Classification* classification;
    // In these fields boost::none means that no such limit is expected, which differs from a limit
    // of 0.
    boost::optional<float> minSpeed;
    boost::optional<float> maxSpeed;
    boost::optional<float> minSize;
    boost::optional<float> maxSize;
};

void expectLimits(const ExpectedLimits& expected)
{
    const Limits actual = Classification::getClassConstraints(*expected.classification);
    // Adds the class name to failures, since the same four checks run for many classes.
    SCOPED_TRACE(expected.classification->name());
    EXPECT_EQ(expected.minSpeed, actual.minSpeed);
    EXPECT_EQ(expected.maxSpeed, actual.maxSpeed);
    EXPECT_EQ(expected.minSize, actual.minSize);
    EXPECT_EQ(expected.maxSize, actual.maxSize);
}

void expectNoLimits(const Classification& classification)
{
    expectLimits({&classification, boost::none, boost::none, boost::none, boost::none});
}

std::string writeSettingsFile(const std::string& name, const std::string& json)
{
    const std::string fileName = ::testing::TempDir() + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its name is returned.
    std::ofstream(fileName) << json;
    return fileName;
}

// The table is process-wide and only the first load counts, so its whole
// life is one test: empty, filled from a file, unchanged by a second load.
TEST(ClassificationConstraintsTest, FirstLoadFromSettingsFillsTheTableForGood)
{
    for (const Classification* c :
         {&Classification::vehicle, &Classification::person, &Classification::twoWheelerVehicle,
          &Classification::trainVehicle}) {
        expectNoLimits(*c);
    }

    // Keys absent or unreadable fall back to their defaults.
    const std::string firstFile = writeSettingsFile(
        "classification_limits_first.json",
        "{\"Settings\":{\"Tracking\":{\"Classes\":{"
        "\"minVehicleSpeed\":\"4\",\"maxTrainVehicleSize\":\"60.5\",\"maxPersonSpeed\":\"fast\","
        "\"minPersonHeight\":\"0.25\",\"minPassengerVehicleSize\":\"2.75\"}}}}");
    SettingsManager settings;
    // A failed read ends the test here, before loadSettings() uses up the one load that counts.
    ASSERT_TRUE(settings.loadJSON(firstFile)) << settings.getLastError();
    // The keys sit under Tracking.Classes in the file, so the path must point there during the
    // load.
    settings.pathPush("Tracking.Classes");
    Classification::loadSettings(settings);
    settings.pathPop();
    std::remove(firstFile.c_str());

    // minVehicleSpeed of 4 reaches vehicle and its four subclasses. For person, "fast" is no
    // number, so the maximum speed is the default 5, and minPersonHeight supplies the minimum size
    // of 0.25.
    const ExpectedLimits loaded[] = {
        {&Classification::vehicle, 4.0F, boost::none, 1.0F, 50.0F},
        {&Classification::person, boost::none, 5.0F, 0.25F, 1.0F},
        {&Classification::twoWheelerVehicle, 4.0F, boost::none, 1.0F, 2.5F},
        {&Classification::passengerVehicle, 4.0F, boost::none, 2.75F, 8.0F},
        {&Classification::commercialVehicle, 4.0F, boost::none, 7.0F, 15.0F},
        {&Classification::trainVehicle, 4.0F, boost::none, 15.0F, 60.5F},
    };
    for (const ExpectedLimits& expected : loaded) {
        expectLimits(expected);
    }
    // Classes without limits, and classes with extra bits, find nothing.
    expectNoLimits(Classification::bicycle);
    expectNoLimits(Classification::mobile);
    expectNoLimits(Classification::unknown);
    expectNoLimits(Classification(std::uint64_t{0x0185}));

    // A later load with other values changes nothing.
    SettingsManager other;
    // 9 differs from the 4, 5 and 60.5 already loaded, so a second load that took effect would
    // show.
    other.set<float>("minVehicleSpeed", 9.0F);
    other.set<float>("maxPersonSpeed", 9.0F);
    other.set<float>("maxTrainVehicleSize", 9.0F);
    Classification::loadSettings(other);
    for (const ExpectedLimits& expected : loaded) {
        expectLimits(expected);
    }
}

} // namespace
} // namespace tavrix
} // namespace korvanta
