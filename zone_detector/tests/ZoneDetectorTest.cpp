// The zone detector's configuration: limits, sensitivity, versions, load and
// save, assignment and the validation of configuration texts.
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <settings_manager/SettingsManager.h>
#include <test_support/ZoneBuilders.h>

#include "ZoneTestLog.h"
#include "zone_detector/HardwareSignals.h"
#include "zone_detector/Polygon.h"
#include "zone_detector/Sector.h"
#include "zone_detector/ZoneDetector.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;

namespace {

// Exercises the detector through its setters, through load and save on a SettingsManager, and
// through the static validation of JSON text. The helpers assemble configuration strings from
// small pieces, so a table row can spoil one detail and leave the rest well formed. The log sink
// and the HardwareSignals instance are shared by the whole program: a test that counts messages
// clears the sink first, and a test that connects subscribers clears them at its end.
std::shared_ptr<Zone3dBase> square(const std::string& name, double size = 1.0)
{
    return std::make_shared<Zone3dBase>(korvanta::test_support::boxPolygon(name, 0, 0, size, size),
                                        0.5, 2.5);
}

// A file that can't be opened yields an empty string here, so the failure shows up later, when the
// caller parses the text.
std::string fixtureText()
{
    std::ifstream in(std::string(ZONE_DETECTOR_TEST_DATA) + "/object_detection_settings.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns the outcome of validation into a string the table can compare: the exception's message on
// refusal, the empty string on acceptance.
std::string validationError(const std::string& text)
{
    std::istringstream in(text);
    try {
        ZoneDetector::validate(in);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// A configuration text with the given evaluation-field and exclusion-zone entries.
std::string config(const std::string& entries)
{
    // The entries follow the version value directly, so a non-empty argument must begin with its
    // own comma. The three braces close ZoneDetector, Settings and the root object.
    return R"({"Settings":{"ZoneDetector":{"version":"2.0")" + entries + "}}}";
}

// Builds a zone object whose vertices are (0,0), (1,0), (2,0) and so on. They all lie on one line,
// so a text that passes shows that validation counts the vertices and does not ask for a real
// area.
std::string polygonZone(const std::string& name, const std::string& index, int points)
{
    std::string text =
        R"({"name":")" + name + R"(","index":")" + index + R"(","shape":"Polygon","Polygon":{)";
    for (int i = 0; i < points; ++i) {
        // Each vertex repeats the key "Point" instead of using an array; the comma goes before
        // every vertex but the first.
        text +=
            std::string(i ? "," : "") + R"("Point":{"x":")" + std::to_string(i) + R"(","y":"0"})";
    }
    return text + R"(},"zMin":"0","zMax":"1"})";
}

// The result starts with a comma so it can be handed straight to config(). The zones argument
// needs a leading comma too, and an empty one gives a field without zones.
std::string field(const std::string& name, const std::string& index, const std::string& zones)
{
    return R"(,"EvaluationField":{"name":")" + name + R"(","index":")" + index + "\"" + zones + "}";
}

} // namespace

TEST(ZoneDetectorBasics, Defaults)
{
    ZoneDetector detector;
    // The eight slots exist from the start but hold null until a field or zone is set, so callers
    // must test a slot before using it.
    EXPECT_EQ(detector.getEvaluationFieldArray().size(), 8u);
    for (const auto& slot : detector.getEvaluationFieldArray()) {
        EXPECT_EQ(slot, nullptr);
    }
    // Sensitivity is derived from the minimum point count, not read from a getter of its own; the
    // default count corresponds to 10.
    EXPECT_EQ(detector.getSensitivityFromMinPoints(detector.getMinPoints()), 10);
    EXPECT_EQ(detector.getTriggerZone(), ZoneDetector::TRIGGER_HIGH);
    EXPECT_EQ(detector.getDebounceTime().count(), 0);
    EXPECT_EQ(detector.getVersion(), "2.0");
    EXPECT_EQ(ZoneDetector::currentAPIVersion(), "2.0");
    EXPECT_EQ(detector.getZoneDetectorSettings().aux_limit, 1000u);
    EXPECT_EQ(DEFAULT_SETTINGS_FILE, "object_detection_settings.json");
    EXPECT_EQ(TRIGGER_LEVEL_HIGH, "high");
    EXPECT_EQ(TRIGGER_LEVEL_LOW, "low");
}

TEST(ZoneDetectorBasics, SensitivityAndVersions)
{
    ZoneDetector detector;
    // Sensitivities 0 and 11 both fall back to 1 point. In between, the two conversions undo each
    // other: 3 gives 8 points, and 8 points give 3.
    EXPECT_EQ(detector.getMinPointsFromSensitivity(0), 1);
    EXPECT_EQ(detector.getMinPointsFromSensitivity(11), 1);
    EXPECT_EQ(detector.getMinPointsFromSensitivity(3), 8);
    EXPECT_EQ(detector.getSensitivityFromMinPoints(0), 10);
    EXPECT_EQ(detector.getSensitivityFromMinPoints(8), 3);
    // A higher minor number such as 2.5 is accepted, and so is text without any number. Only a
    // major number above 2 is refused.
    for (const char* version : {"2.5", "2.0", "", "1", "abc"}) {
        EXPECT_TRUE(ZoneDetector::checkVersion(version)) << version;
    }
    // 10.1 guards against comparing versions as text, where "10.1" would sort before "2.0" and
    // pass.
    for (const char* version : {"3.0", "10.1"}) {
        EXPECT_FALSE(ZoneDetector::checkVersion(version)) << version;
    }
}

TEST(ZoneDetectorBasics, ExclusionZoneChecks)
{
    ZoneDetector detector;
    // The sink keeps messages from earlier tests, and the counts below are exact, so it has to be
    // emptied first.
    zoneLog().clear();
    detector.appendExclusionZone(nullptr);
    detector.appendExclusionZone(std::make_shared<Zone3dBase>());
    detector.appendExclusionZone(square(std::string(21, 'n')));
    // Twenty characters is the longest name accepted. The first of these two calls stores the
    // zone, the second is refused for the repeated name.
    detector.appendExclusionZone(square(std::string(20, 'n')));
    detector.appendExclusionZone(square(std::string(20, 'n')));
    EXPECT_EQ(zoneLog().countContaining("Cannot set exclusion zone with empty zone"), 1u);
    EXPECT_EQ(zoneLog().countContaining("Cannot set exclusion zone with empty name"), 1u);
    EXPECT_EQ(zoneLog().countContaining("name length outside of limits"), 1u);
    // One repeated name accounts for both this message and the next one.
    EXPECT_EQ(zoneLog().countContaining("Duplicate Zone Name Entered"), 1u);
    EXPECT_EQ(zoneLog().countContaining("Cannot append exclusion zone with repeated name"), 1u);
    EXPECT_EQ(detector.getExclusionZoneVector().size(), 1u);

    // One zone is already stored, so zone1 to zone31 fill the list up to 32 and zone32 is the one
    // refused. The first place is taken, which puts zoneN at index N.
    for (int i = 1; i < 33; ++i) {
        detector.appendExclusionZone(square("zone" + std::to_string(i)));
    }
    EXPECT_EQ(detector.getExclusionZoneVector().size(), 32u);
    EXPECT_EQ(zoneLog().countContaining(
                  "Cannot add exclusion zone, Maximum allowed exclusion zones is 32"),
              1u);

    // An update replaces the zone in place, so "three" stays at index 3. Erasing it moves the
    // later zones down by one, and zone4 takes that index.
    detector.updateExclusionZone("zone3", square("three"));
    EXPECT_EQ(detector.getExclusionZoneVector()[3]->getName(), "three");
    detector.eraseExclusionZone("three");
    EXPECT_EQ(detector.getExclusionZoneVector().size(), 31u);
    EXPECT_EQ(detector.getExclusionZoneVector()[3]->getName(), "zone4");
}

TEST(ZoneDetectorBasics, FieldsAndZonesGetDefaultNames)
{
    ZoneDetector detector;
    const auto zone = std::make_shared<Zone3dBase>(std::make_shared<Polygon>(""));
    // The arguments after the zone are the field slot and then the zone slot. Setting a zone in an
    // empty field slot creates the field, with three zone slots and a name made from the slot
    // number.
    detector.setZone(zone, 2, 1);
    ASSERT_NE(detector.getEvaluationField(2), nullptr);
    EXPECT_EQ(detector.getEvaluationField(2)->name, "EvaluationField2");
    EXPECT_EQ(detector.getEvaluationField(2)->size(), 3u);
    // The default name is written into the caller's own object, because the detector keeps the
    // same shared zone and not a copy.
    EXPECT_EQ(zone->getName(), "Zone1");
    EXPECT_EQ(detector.getZone(2, 1), zone);
    // An empty field slot and a zone index beyond the field's three slots both answer null instead
    // of throwing.
    EXPECT_EQ(detector.getZone(3, 1), nullptr);
    EXPECT_EQ(detector.getZone(2, 9), nullptr);

    auto field = std::make_shared<EvaluationField>(3);
    detector.setEvaluationField(field, 5);
    EXPECT_EQ(field->name, "EvaluationField5");
}

TEST(ZoneDetectorPersistence, LoadsTheFixtureAndSavesItBack)
{
    SettingsManager settings;
    std::istringstream in(fixtureText());
    ASSERT_TRUE(settings.loadStream(in, SettingsManager::JSON)) << settings.getLastError();

    ZoneDetector detector;
    detector.load(settings);
    // load moves the path inside the settings while it reads and has to put it back, or the
    // caller's next access would resolve under the wrong node.
    EXPECT_EQ(settings.path(), "Settings");
    EXPECT_EQ(detector.getDebounceTime().count(), 250);
    EXPECT_EQ(detector.getMinPoints(), 8);
    EXPECT_EQ(detector.getTriggerZone(), ZoneDetector::TRIGGER_LOW);
    EXPECT_TRUE(detector.useSoftwareAPICommand());
    ASSERT_EQ(detector.getExclusionZoneVector().size(), 1u);
    EXPECT_EQ(detector.getExclusionZoneVector()[0]->getZone2d()->type(), "rectangle");
    const auto zone = detector.getZone(1, 2);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->getName(), "entry");
    EXPECT_TRUE(zone->within(2, 2, 1));
    EXPECT_EQ(detector.getEvaluationField(1)->name, "gate");

    SettingsManager saved;
    // Saving into fresh settings and loading into a fresh detector shows that the values travel
    // through the stored form and are not left over from the first load.
    detector.save(saved, "2.0");
    ZoneDetector reloaded;
    reloaded.load(saved);
    ASSERT_NE(reloaded.getZone(1, 2), nullptr);
    EXPECT_EQ(reloaded.getZone(1, 2)->getName(), "entry");
    EXPECT_EQ(saved.get<int>("ZoneDetector.EvaluationField.Zone.index"), 2);
    // The field is saved with a single Zone entry that carries its slot number 2; slots without a
    // zone leave no entry behind.
    EXPECT_EQ(saved.getChildOptional("ZoneDetector.EvaluationField")->count("Zone"), 1u);
    EXPECT_EQ(reloaded.getMinPoints(), 8);
    EXPECT_EQ(reloaded.getTriggerZone(), ZoneDetector::TRIGGER_LOW);
}

TEST(ZoneDetectorPersistence, PinsTravelWithTheZones)
{
    HardwareSignals& signals = HardwareSignals::instance();
    int toldPin = 0;
    signals.connectSetFieldZonePin([&toldPin](int, int, int pin) { toldPin = pin; });
    // The answer is computed from the slots so that it differs from the pin in the fixture: field
    // 1, zone 2 gives 1 * 10 + 2 = 12. Finding 12 in the saved settings shows that save asks the
    // subscriber and doesn't repeat the 7 it loaded.
    signals.connectGetFieldZonePin([](int field, int zone, int& pin) { pin = field * 10 + zone; });

    SettingsManager settings;
    std::istringstream in(fixtureText());
    ASSERT_TRUE(settings.loadStream(in, SettingsManager::JSON));
    ZoneDetector detector;
    detector.load(settings);
    EXPECT_EQ(toldPin, 7);
    SettingsManager saved;
    detector.save(saved, "2.0");
    EXPECT_EQ(saved.get<int>("ZoneDetector.EvaluationField.Zone.pin"), 12);
    // The first subscriber refers to the local toldPin, so it must not stay connected after the
    // test returns.
    signals.clear();
}

TEST(ZoneDetectorPersistence, LegacyNodeAndTriggerLevels)
{
    ZoneDetector detector;
    detector.setTriggerZone(ZoneDetector::TRIGGER_LOW);
    SettingsManager settings;
    // The version argument selects the node name: "1.0" writes under ZoneDetector2D. The version
    // stored inside the node is still 2.0.
    detector.save(settings, "1.0");
    EXPECT_TRUE(settings.exists("ZoneDetector2D"));
    EXPECT_EQ(settings.get<std::string>("ZoneDetector2D.version"), "2.0");

    ZoneDetector loaded;
    loaded.load(settings);
    // load changes the settings it is given: the content of the old node ends up under
    // ZoneDetector and the old node is gone.
    EXPECT_FALSE(settings.exists("ZoneDetector2D"));
    EXPECT_TRUE(settings.exists("ZoneDetector"));
    EXPECT_EQ(loaded.getTriggerZone(), ZoneDetector::TRIGGER_LOW);

    struct Case
    {
        const char* level;
        ZoneDetector::TriggerZoneValue expected;
    };
    for (const Case& c :
         {Case{"LOW", ZoneDetector::TRIGGER_LOW}, Case{"medium", ZoneDetector::TRIGGER_LOW},
          Case{"", ZoneDetector::TRIGGER_HIGH}}) {
        SettingsManager store;
        store.pathPush("ZoneDetector");
        // An empty level means the key is not written at all, which tests the default for a
        // missing value and not an empty string.
        if (*c.level) {
            store.set<std::string>("triggerActiveLevel", c.level);
        }
        store.pathPop();
        ZoneDetector target;
        // Starting from low makes the last case meaningful: high can then come only from load,
        // which applies it when the key is absent.
        target.setTriggerZone(ZoneDetector::TRIGGER_LOW);
        target.load(store);
        EXPECT_EQ(target.getTriggerZone(), c.expected) << c.level;
    }
}

TEST(ZoneDetectorPersistence, IndicesThatNameNoSlotAreRefused)
{
    // Valid slots run from 0 to 7, so these are the nearest values outside at either end.
    for (const char* index : {"8", "-1"}) {
        SettingsManager settings;
        settings.pathPush("ZoneDetector.EvaluationField");
        settings.set<std::string>("index", index);
        settings.pathPop();
        ZoneDetector detector;
        EXPECT_THROW(detector.load(settings), std::runtime_error) << index;
        // The path must be restored even when load leaves by an exception.
        EXPECT_EQ(settings.path(), "Settings");
    }
}

TEST(ZoneDetectorPersistence, AssignmentCopiesZonesDeeply)
{
    ZoneDetector source;
    source.appendExclusionZone(square("ex"));
    source.setZone(square("fz", 2.0), 0, 2);
    source.setUseSoftwareAPICommand(true);
    source.setDebounceTime(ZoneDetector::Milliseconds(40));

    ZoneDetector target;
    target = source;
    // The software command flag is left out of assignment: the source has it on, the target keeps
    // its own value.
    EXPECT_FALSE(target.useSoftwareAPICommand());
    EXPECT_EQ(target.getDebounceTime().count(), 40);
    ASSERT_EQ(target.getExclusionZoneVector().size(), 1u);
    // Different pointers mean the zones themselves were copied, so a later change to one
    // detector's zone can't reach the other.
    EXPECT_NE(target.getExclusionZoneVector()[0], source.getExclusionZoneVector()[0]);
    const auto copied = target.getZone(0, 2);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, source.getZone(0, 2));
    // The point lies inside the source's square of side 2 but would be outside one of the default
    // side 1, so the size must have been copied too.
    EXPECT_TRUE(copied->within(1.5, 1.5, 1.0));
    EXPECT_DOUBLE_EQ(copied->getZMax(), 2.5);
    source.getExclusionZoneVector()[0]->setName("renamed");
    EXPECT_EQ(target.getExclusionZoneVector()[0]->getName(), "ex");
}

// ---------------------------------------------------------------------------
// Validation of configuration texts

TEST(ZoneDetectorValidation, Table)
{
    const std::string goodZone = R"(,"Zone":)" + polygonZone("z", "0", 4);
    // The error is compared in full, and an empty one means the text must be accepted.
    struct Case
    {
        const char* what;
        std::string text;
        std::string error;
    };
    // Some rows also fix what is checked and when. The overlong field name has no zones either,
    // yet the name is what gets reported. The legacy row has an empty name and no zones and still
    // passes, so those field checks don't apply to that node.
    const Case cases[] = {
        {"fixture", fixtureText(), ""},
        {"sixteen vertices", config(field("f", "0", R"(,"Zone":)" + polygonZone("z", "0", 16))),
         ""},
        {"seventeen vertices", config(field("f", "0", R"(,"Zone":)" + polygonZone("z", "0", 17))),
         "Cannot load configuration file.\nMaximum of 16 zone Polygon vertices exceeded in Zone 'f: z'."},
        {"sector never counted",
         config(field("f", "0", R"(,"Zone":{"name":"s","index":"0","shape":"sector"})")), ""},
        {"legacy node only", R"({"Settings":{"ZoneDetector2D":{"EvaluationField":{"name":""}}}})",
         ""},
        {"field name too long", config(field(std::string(21, 'f'), "0", "")),
         "Evaluation Field fffffffffffffffffffff name string length is outside the limits."},
        {"field without zones", config(field("f", "3", "")),
         "<EvaluationField> index 3 does not contain any <Zone> entries"},
        {"field index past the slots", config(field("f", "8", goodZone)),
         "<EvaluationField> index 8 is outside the 8 evaluation field slots"},
        {"zone index past the slots",
         config(field("f", "0", R"(,"Zone":)" + polygonZone("z", "3", 4))),
         "<Zone> index 3 in eval field f is outside the 3 zone slots"},
        {"zone name empty", config(field("f", "0", R"(,"Zone":)" + polygonZone("", "0", 4))),
         "Zone  in eval field f name string length is outside the limits."},
        {"exclusion zone name too long",
         config(R"(,"ExclusionZone":)" + polygonZone(std::string(21, 'e'), "0", 3)),
         "Exclusion Zone name (eeeeeeeeeeeeeeeeeeeee) length is outside the limits."},
        {"exclusion zone vertices", config(R"(,"ExclusionZone":)" + polygonZone("ex", "0", 17)),
         "Cannot load configuration file.\nMaximum of 16 zone Polygon vertices exceeded in Zone 'ex'."},
        {"not JSON", "{\"Settings\": ", "<unspecified file>(1): expected value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validationError(c.text), c.error) << c.what;
    }
}

TEST(ZoneDetectorValidation, SizeAndNestingLimits)
{
    // Exactly 512000 bytes pass the size test; one more byte fails it.
    std::string text = config("");
    // Blanks after the closing brace are legal JSON, so padding changes the size and nothing else.
    text += std::string(512000 - text.size(), ' ');
    EXPECT_EQ(validationError(text), "");
    EXPECT_EQ(validationError(text + " "),
              "Input file size exceeds maximum allowable size of 512000 bytes.");

    // Deep nesting within the size limit is refused, not followed down.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string error = validationError(deep);
    EXPECT_NE(error.find("nesting deeper than"), std::string::npos) << error;
}

TEST(ZoneDetectorValidation, PinSubscribersMayRefuse)
{
    HardwareSignals& signals = HardwareSignals::instance();
    // The fixture carries pin 7, so this subscriber is certain to object. Its exception must come
    // out of validate as an invalid_argument, not swallowed or turned into another type.
    signals.connectValidatePin([](int pin) {
        if (pin == 7) {
            throw std::invalid_argument("pin 7 is taken");
        }
    });
    std::istringstream in(fixtureText());
    EXPECT_THROW(ZoneDetector::validate(in), std::invalid_argument);
    // A subscriber left connected would make later validations of the fixture throw as well.
    signals.clear();
}
