// Hardware output pins travelling with the zone detector's configuration.
#include <stdexcept>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <settings_manager/SettingsManager.h>

#include "zone_detector/HardwareSignals.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;

namespace {

// Checks how subscribers that own a pin number interact with a settings node. The fixture first
// moves the store onto a node, so "pin" is read and written relative to it. Saving asks the getter
// for a pin and writes it, loading reads the pin and hands it to the setter, and validating hands
// it to a checker that may throw. Store and signals object are fresh for each fixture test, so
// connections made in one do not reach the next.
class ZoneEntry : public ::testing::Test
{
protected:
    void SetUp() override { settings.pathPush("EvaluationField.Zone"); }

    SettingsManager settings;
    HardwareSignals signals;
};

} // namespace

TEST_F(ZoneEntry, WithoutSubscribersNothingHappens)
{
    EXPECT_TRUE(signals.all_unset());
    EXPECT_FALSE(signals.all_set());
    EXPECT_FALSE(signals.some_set());
    // This text has no integer value, so the two quiet calls show that a bad pin goes unreported
    // while nobody is subscribed.
    settings.set<std::string>("pin", "not a number");
    EXPECT_NO_THROW(signals.load(settings, 1, 2));
    EXPECT_NO_THROW(signals.validate(settings, 1, 2));
    settings.deleteChild("pin");
    signals.save(settings, 1, 2);
    EXPECT_FALSE(settings.exists("pin"));
}

TEST_F(ZoneEntry, PinsAreAskedOnSaveAndToldOnLoad)
{
    std::vector<std::tuple<int, int, int>> told;
    // The answer comes back through the reference. Field 3 and zone 4 give 3 * 10 + 4 = 34, while
    // swapped arguments would give 43.
    signals.connectGetFieldZonePin([](int field, int zone, int& pin) { pin = field * 10 + zone; });
    EXPECT_TRUE(signals.some_set());
    EXPECT_FALSE(signals.all_set());

    signals.save(settings, 3, 4);
    EXPECT_EQ(settings.get<int>("pin"), 34);
    signals.load(settings, 3, 4); // no setter yet: nothing to tell

    signals.connectSetFieldZonePin(
        [&told](int field, int zone, int pin) { told.emplace_back(field, zone, pin); });
    signals.connectValidatePin([](int pin) {
        // 34 is above 30, so validate throws, yet the load before it passes: loading does not
        // consult this check.
        if (pin > 30) {
            throw std::runtime_error("pin out of range");
        }
    });
    EXPECT_TRUE(signals.all_set());
    signals.load(settings, 3, 4);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_tuple(3, 4, 34));
    EXPECT_THROW(signals.validate(settings, 3, 4), std::runtime_error);

    // An entry without "pin" is loaded and validated without any call.
    settings.deleteChild("pin");
    signals.load(settings, 0, 0);
    EXPECT_NO_THROW(signals.validate(settings, 0, 0));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(ZoneEntry, DisabledSignalsDoNothing)
{
    int calls = 0;
    signals.connectGetFieldZonePin([&calls](int, int, int& pin) {
        ++calls;
        pin = 5;
    });
    signals.connectSetFieldZonePin([&calls](int, int, int) { ++calls; });
    // Disabling keeps the subscribers connected but silences them, so save writes no "pin" at all.
    signals.setEnabled(false);
    EXPECT_FALSE(signals.enabled());
    signals.save(settings, 0, 0);
    EXPECT_FALSE(settings.exists("pin"));
    settings.set<int>("pin", 3);
    signals.load(settings, 0, 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(ZoneEntry, ClearDisconnectsEverySubscriber)
{
    int calls = 0;
    signals.connectGetFieldZonePin([&calls](int, int, int& pin) {
        ++calls;
        pin = 5;
    });
    signals.connectValidatePin([&calls](int) { ++calls; });
    signals.connectSetFieldZonePin([&calls](int, int, int) { ++calls; });
    signals.clear();
    // The entries are only counted until each signal prunes them.
    EXPECT_TRUE(signals.all_set());
    // With the getter gone, save still writes -1. That entry matters below, because load and
    // validate make no call when "pin" is missing.
    signals.save(settings, 0, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(settings.get<int>("pin"), -1);
    signals.load(settings, 0, 0);
    signals.validate(settings, 0, 0);
    EXPECT_EQ(calls, 0);
    // The count drops to zero only after save, load and validate have each run their own signal
    // once.
    EXPECT_TRUE(signals.all_unset());
}

TEST(HardwareSignalsInstance, OneObjectPerProcess)
{
    EXPECT_EQ(&HardwareSignals::instance(), &HardwareSignals::instance());
    EXPECT_TRUE(HardwareSignals::instance().enabled());
}
