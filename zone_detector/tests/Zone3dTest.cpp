// 3-D zones: the height band, the footprint they share, and the "Zone3d" list.
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <settings_manager/SettingsManager.h>
#include <test_support/ZoneBuilders.h>

#include "ZoneTestLog.h"
#include "zone_detector/Polygon.h"
#include "zone_detector/Rectangle.h"
#include "zone_detector/Sector.h"
#include "zone_detector/Zone3dBase.h"
#include "zone_detector/Zone3dTavrix.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;

namespace {

// Checks zones made of a 2-D footprint and a height band. A query must pass the band as well as
// the footprint, and a zone without a footprint contains nothing. Copies own their band but share
// the footprint through a shared pointer, and the name lives in that footprint. The settings tests
// then save and load a single zone at the current node, followed by indexed "Zone3d" entries that
// add an id, an enabled flag and a set of sensors. Failed loads must throw and leave the settings
// path as it was.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Uses the one size for both sides, so square("z", 0, 0, 4) covers 0 to 4 on each axis.
std::shared_ptr<Zone> square(const std::string& name, double x, double y, double size)
{
    return korvanta::test_support::boxPolygon(name, x, y, size, size);
}

// The ring runs clockwise and repeats its first point at the end, which is the order and closure
// Boost.Geometry polygons have by default.
BoostPolygon query(double x, double y, double size)
{
    BoostPolygon polygon;
    polygon.outer() = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
    return polygon;
}

boost::uuids::uuid uuidOf(const std::string& text)
{
    return boost::lexical_cast<boost::uuids::uuid>(text);
}

// Written in lower case because that is how Boost prints a uuid, and the tests compare this text
// with saved and printed ids.
const char* const ID = "0123abcd-4567-89ef-0123-456789abcdef";

} // namespace

// ---------------------------------------------------------------------------
// Height band

TEST(Zone3dBand, PointsWithinTheBandBoundsIncluded)
{
    Zone3dBase zone(square("z", 0, 0, 4), 1.0, 3.0);
    struct Case
    {
        double x, y, z;
        bool within;
    };
    // Both band limits are inside, but a point on the footprint's edge, such as (0, 2), is not.
    // NaN fails because no comparison with it is true.
    for (const Case& c : {Case{2, 2, 1.0, true}, Case{2, 2, 3.0, true}, Case{2, 2, 2.0, true},
                          Case{2, 2, 0.999, false}, Case{2, 2, 3.001, false},
                          Case{2, 2, NaN, false}, Case{5, 2, 2.0, false}, Case{0, 2, 2.0, false}}) {
        EXPECT_EQ(zone.within(c.x, c.y, c.z), c.within) << c.x << "," << c.y << "," << c.z;
    }
    EXPECT_DOUBLE_EQ(zone.getHeight(), 2.0);
}

TEST(Zone3dBand, PolygonQueriesTestTheBandFirst)
{
    Zone3dBase zone(square("z", 0, 0, 4), 0.0, 20.0);
    const BoostPolygon inside = query(1, 1, 1);
    // Covers 3 to 5 on both axes, so it sticks out of the footprint's corner at (4, 4).
    const BoostPolygon across = query(3, 3, 2);
    const BoostPolygon away = query(10, 10, 1);

    EXPECT_TRUE(zone.within(inside, 1.0f, 19.0f));
    // within() needs the whole height range inside the band, and 30 is above 20. intersects()
    // needs only some shared height, so it accepts the same range.
    EXPECT_FALSE(zone.within(inside, 1.0f, 30.0f));
    EXPECT_TRUE(zone.intersects(inside, 1.0f, 30.0f));
    // The ranges share just the height 0, and touching is enough.
    EXPECT_TRUE(zone.intersects(across, -5.0f, 0.0f));
    EXPECT_FALSE(zone.intersects(across, 20.5f, 30.0f));
    EXPECT_FALSE(zone.intersects(away, 1.0f, 2.0f));
    EXPECT_TRUE(zone.overlaps(across, 0.0f, 20.0f));
    // overlaps() also needs the whole height range inside the band, and -0.5 is below it. It
    // further needs a footprint that is only partly covered, so the fully contained square below
    // is refused.
    EXPECT_FALSE(zone.overlaps(across, -0.5f, 20.0f));
    EXPECT_FALSE(zone.overlaps(inside, 0.0f, 20.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(zone.within(inside, nan, 2.0f));
    EXPECT_FALSE(zone.intersects(inside, nan, 2.0f));
}

TEST(Zone3dBand, WithoutFootprintNothingIsInside)
{
    Zone3dBase zone;
    EXPECT_EQ(zone.getZone2d(), nullptr);
    // A default zone already has the band 0 to 20, so the refusals below come from the missing
    // footprint and not from the height.
    EXPECT_DOUBLE_EQ(zone.getZMin(), 0.0);
    EXPECT_DOUBLE_EQ(zone.getZMax(), 20.0);
    EXPECT_FALSE(zone.within(0, 0, 1));
    EXPECT_FALSE(zone.within(query(0, 0, 1), 1.0f, 2.0f));
    EXPECT_FALSE(zone.overlaps(query(0, 0, 1), 1.0f, 2.0f));
    EXPECT_FALSE(zone.intersects(query(0, 0, 1), 1.0f, 2.0f));
    EXPECT_EQ(zone.getName(), "");
    // The name is kept by the footprint, so without one there is nowhere to store it and the call
    // has no effect.
    zone.setName("ignored");
    EXPECT_EQ(zone.getName(), "");

    Zone3dTavrix tavrix(nullptr, 0.0, 5.0, uuidOf(ID));
    EXPECT_FALSE(tavrix.within(0, 0, 1));
}

TEST(Zone3dBand, CopiesShareTheFootprint)
{
    Zone3dBase zone(square("first", 0, 0, 4), 0.0, 5.0);
    // A null footprint is ignored, so this call cannot be used to remove the one already set.
    zone.setZone2d(nullptr);
    ASSERT_NE(zone.getZone2d(), nullptr);

    Zone3dBase copy = zone;
    copy.setZMax(1.0);
    EXPECT_DOUBLE_EQ(zone.getZMax(), 5.0);
    // Renaming through the copy also renames the original, because both point to the same
    // footprint. The band change above stayed with the copy.
    copy.setName("renamed");
    EXPECT_EQ(zone.getName(), "renamed");
    EXPECT_EQ(copy.getZone2d(), zone.getZone2d());

    // This replaces only the copy's pointer. The original keeps the old footprint along with its
    // new name.
    copy.setZone2d(square("other", 10, 10, 1));
    EXPECT_EQ(zone.getName(), "renamed");
    EXPECT_EQ(copy.getName(), "other");
}

// ---------------------------------------------------------------------------
// Zone3dBase settings

TEST(Zone3dBaseSettings, RoundTripWithSinglePrecisionBand)
{
    SettingsManager settings;
    settings.pathPush("Zone");
    Zone3dBase zone(square("front", 0, 0, 4), 0.1, 2.5);
    zone.save(settings);
    EXPECT_EQ(settings.get<std::string>("name"), "front");
    EXPECT_EQ(settings.get<std::string>("shape"), "polygon");

    Zone3dBase loaded;
    loaded.load(settings);
    EXPECT_EQ(loaded.getName(), "front");
    ASSERT_NE(loaded.getZone2d(), nullptr);
    EXPECT_EQ(loaded.getZone2d()->type(), "polygon");
    // The band is stored in single precision here: 0.1 comes back as the nearest float, while 2.5
    // is exact and survives unchanged.
    EXPECT_EQ(static_cast<float>(loaded.getZMin()), 0.1f);
    EXPECT_NE(loaded.getZMin(), 0.1);
    EXPECT_EQ(loaded.getZMax(), 2.5);
    EXPECT_EQ(settings.path(), "Settings.Zone");
}

TEST(Zone3dBaseSettings, WithoutFootprintNothingIsWritten)
{
    SettingsManager settings;
    settings.pathPush("Zone");
    // Saving without a footprint is silently skipped here, whereas the zones in the "Zone3d" list
    // throw in the same situation.
    Zone3dBase().save(settings);
    EXPECT_FALSE(settings.exists("name"));
    EXPECT_FALSE(settings.exists("zMin"));
}

TEST(Zone3dBaseSettings, ShapeMatchedWithoutCaseAndBandDefaults)
{
    SettingsManager settings;
    settings.pathPush("Zone");
    // The shape writes its own node and the word "sector", which is replaced below by a
    // capitalised form. No band is written, so loading falls back to 0 and 20.
    Sector("s", 0.5, 1.5, 3.0).save(settings);
    settings.set<std::string>("name", "upper");
    settings.set<std::string>("shape", "Sector");

    Zone3dBase zone;
    zone.load(settings);
    ASSERT_NE(zone.getZone2d(), nullptr);
    EXPECT_EQ(zone.getZone2d()->type(), "sector");
    EXPECT_EQ(zone.getName(), "upper");
    EXPECT_DOUBLE_EQ(zone.getZMin(), 0.0);
    EXPECT_DOUBLE_EQ(zone.getZMax(), 20.0);

    // The "Sector" node is still in the store. Only the shape word decides which node is read, and
    // loading into the same zone replaces its footprint.
    settings.set<std::string>("shape", "RECTANGLE");
    settings.pathPush("Rectangle");
    settings.set<double>("rotation", 0.0);
    // The corners are (0, 0) and (2, 2), so (1, 1) is inside, and height 1 fits the default band.
    for (int i = 0; i < 2; ++i) {
        settings.pathPush("Point", i, nullptr);
        settings.set<double>("x", i * 2.0);
        settings.set<double>("y", i * 2.0);
        settings.pathPop();
    }
    settings.pathPop();
    zone.load(settings);
    EXPECT_EQ(zone.getZone2d()->type(), "rectangle");
    EXPECT_TRUE(zone.within(1, 1, 1));
}

TEST(Zone3dBaseSettings, UnknownShapeIsLoggedAndKeepsFootprint)
{
    SettingsManager settings;
    settings.pathPush("Zone");
    settings.set<std::string>("name", "odd");
    // The word is lower-cased before it is compared, so the log names 'circle' and not 'Circle'.
    settings.set<std::string>("shape", "Circle");

    zoneLog().clear();
    Zone3dBase zone;
    zone.load(settings);
    EXPECT_EQ(zone.getZone2d(), nullptr);
    EXPECT_EQ(zoneLog().countContaining("Cannot load zone with invalid shape 'circle'"), 1u);

    // An unknown shape does not throw. The zone keeps its footprint and therefore its name "keep",
    // although the node says "odd".
    Zone3dBase kept(square("keep", 0, 0, 1));
    kept.load(settings);
    EXPECT_EQ(kept.getName(), "keep");
}

// ---------------------------------------------------------------------------
// Zone3dTavrix and the "Zone3d" list

class ZoneList : public ::testing::Test
{
protected:
    // Stays on the parent of the list, since saving and loading take an index and enter the
    // "Zone3d" child themselves.
    void SetUp() override { settings.pathPush("Zones"); }

    SettingsManager settings;
};

TEST_F(ZoneList, RoundTripOfEveryField)
{
    Zone3dTavrix zone(square("gate", 1, 2, 3), 0.1, 4.25, uuidOf(ID));
    zone.setEnabled(false);
    // The sensors are held in a set, so the repeated name collapses and the order becomes
    // alphabetical. That is why "lidar-a" is expected at index 0 below.
    zone.setSpecificSensors({"lidar-b", "lidar-a", "lidar-a"});
    zone.save(settings, 0);
    Zone3dTavrix second(std::make_shared<Sector>("fan", -1.0, 1.0, 5.0), -1.0, 3.0,
                        uuidOf("ffffffff-0000-4000-8000-000000000001"));
    second.save(settings, 1);
    EXPECT_EQ(settings.path(), "Settings.Zones");
    EXPECT_EQ(settings.getChildCount("Zone3d"), 2);

    settings.pathPush("Zone3d", 0, nullptr);
    EXPECT_EQ(settings.get<std::string>("id"), ID);
    // Read as text to pin down the stored spelling, which a read as bool would hide.
    EXPECT_EQ(settings.get<std::string>("enabled"), "false");
    EXPECT_EQ(settings.get<std::string>("shape"), "polygon");
    settings.pathPush("Sensors");
    EXPECT_EQ(settings.getChildCount("lidar"), 2);
    EXPECT_EQ(settings.getAtIndex<std::string>("lidar", 0), "lidar-a");
    EXPECT_EQ(settings.getAtIndex<std::string>("lidar", 1), "lidar-b");
    settings.pathPop();
    settings.pathPop();

    Zone3dTavrix loaded(settings, 0);
    EXPECT_EQ(settings.path(), "Settings.Zones");
    EXPECT_EQ(boost::uuids::to_string(loaded.getId()), ID);
    EXPECT_FALSE(loaded.enabled());
    EXPECT_EQ(loaded.getSpecificSensors(), (std::set<std::string>{"lidar-a", "lidar-b"}));
    EXPECT_EQ(loaded.getName(), "gate");
    EXPECT_EQ(loaded.getZMin(), 0.1); // double precision in the list
    EXPECT_EQ(loaded.getZMax(), 4.25);
    EXPECT_TRUE(loaded.within(2, 3, 1));
    EXPECT_TRUE(loaded == zone);

    Zone3dTavrix fan(settings, 1);
    EXPECT_TRUE(fan.enabled());
    // No sensors were set for this zone, and the entry before it has two. An empty set shows that
    // the load read its own entry.
    EXPECT_TRUE(fan.getSpecificSensors().empty());
    EXPECT_EQ(fan.getZone2d()->type(), "sector");
    EXPECT_DOUBLE_EQ(fan.getZMin(), -1.0);
}

TEST_F(ZoneList, IdsAreReadInEitherCaseAndEnabledDefaultsToTrue)
{
    settings.pathPush("Zone3d", 0, nullptr);
    settings.set<std::string>("id", "0123ABCD-4567-89EF-0123-456789ABCDEF");
    settings.set<std::string>("name", "n");
    // Writes the shape word and the points straight into this entry. The name, id and band are set
    // separately around it.
    Polygon("n", std::vector<Point>{{0, 0}, {0, 1}, {1, 1}}).save(settings);
    settings.set<double>("zMin", 0.0);
    settings.set<double>("zMax", 1.0);
    settings.pathPop();

    Zone3dTavrix zone(settings, 0);
    EXPECT_EQ(boost::uuids::to_string(zone.getId()), ID);
    EXPECT_TRUE(zone.enabled());
}

TEST_F(ZoneList, NilIdIsReplacedByAFreshRandomId)
{
    const boost::uuids::uuid nil{};
    Zone3dTavrix zone(square("n", 0, 0, 1), 0.0, 1.0, nil);
    // Constructing and saving keep a nil id as it is. Only loading replaces it.
    EXPECT_TRUE(zone.getId().is_nil());
    zone.save(settings, 0);
    EXPECT_EQ(settings.get<std::string>("Zone3d.id"), "00000000-0000-0000-0000-000000000000");

    // Both zones come from the same entry and get different ids, so the new id is not written back
    // to the store. It lasts only if the loaded zone is saved.
    Zone3dTavrix first(settings, 0);
    Zone3dTavrix second(settings, 0);
    EXPECT_FALSE(first.getId().is_nil());
    EXPECT_NE(first.getId(), second.getId());
    EXPECT_EQ(first.getId().version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(first.getId().variant(), boost::uuids::uuid::variant_rfc_4122);

    first.save(settings, 1);
    settings.pathPush("Zone3d", 1, nullptr);
    // Once replaced, the id is an ordinary one and is written unchanged.
    EXPECT_EQ(settings.get<std::string>("id"), boost::uuids::to_string(first.getId()));
    settings.pathPop();
}

TEST_F(ZoneList, FootprintlessZoneIsRefusedBeforeAnythingIsWritten)
{
    Zone3dTavrix zone(nullptr, 0.0, 1.0, uuidOf(ID));
    zoneLog().clear();
    try {
        // The check comes before the entry is entered, so a refusal leaves no half-written
        // "Zone3d" child. The count of 0 below confirms it.
        zone.save(settings, 0);
        FAIL() << "saving a zone without footprint must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("Cannot save zone ") + ID + " without a footprint");
    }
    EXPECT_EQ(zoneLog().countContaining("without a footprint"), 1u);
    EXPECT_EQ(settings.getChildCount("Zone3d"), 0);
    EXPECT_EQ(settings.path(), "Settings.Zones");
}

// A failed load throws and leaves the caller's path where it was.
TEST_F(ZoneList, BadEntriesThrowAndRestoreThePath)
{
    struct Case
    {
        const char* what;
        const char* id;
        bool withBand;
        bool withName;
    };
    // Each row breaks exactly one thing, so a throw can be traced to that one cause.
    const Case cases[] = {{"empty id", "", true, true},
                          {"no uuid text", "not-a-uuid", true, true},
                          {"no band", ID, false, true},
                          {"no name", ID, true, false}};
    for (const Case& c : cases) {
        SettingsManager store;
        store.pathPush("Zones");
        store.pathPush("Zone3d", 0, nullptr);
        store.set<std::string>("id", c.id);
        if (c.withName) {
            store.set<std::string>("name", "z");
        }
        // The polygon is called "z", but saving a shape does not write its name. That is why the
        // row without a name still fails.
        Polygon("z", std::vector<Point>{{0, 0}, {0, 1}, {1, 1}}).save(store);
        if (c.withBand) {
            store.set<double>("zMin", 0.0);
            store.set<double>("zMax", 1.0);
        }
        store.pathPop();

        // The exception type is left open, since bad id text and a missing value need not fail in
        // the same way.
        EXPECT_ANY_THROW(Zone3dTavrix(store, 0)) << c.what;
        EXPECT_EQ(store.path(), "Settings.Zones") << c.what;
    }

    // An index past the end of the list fails before anything is entered.
    EXPECT_THROW(Zone3dTavrix(settings, 3), boost::property_tree::ptree_error);
    // The list is empty, so index 3 would leave a gap, whereas index 0 below equals the count.
    EXPECT_EQ(settings.path(), "Settings.Zones");
    // An index equal to the count appends an empty entry, which fails at "id".
    EXPECT_THROW(Zone3dTavrix(settings, 0), boost::property_tree::ptree_bad_path);
    EXPECT_EQ(settings.path(), "Settings.Zones");
}

TEST(Zone3dTavrixIdentity, EqualIdsAreTheSameZone)
{
    // Zones a and b differ in name, shape and band but share an id, so they are equal. Zone c
    // matches a in everything except the last digit of its id, so it is not.
    Zone3dTavrix a(square("a", 0, 0, 1), 0.0, 1.0, uuidOf(ID));
    Zone3dTavrix b(std::make_shared<Sector>("b", 0.0, 1.0, 2.0), 5.0, 6.0, uuidOf(ID));
    Zone3dTavrix c(square("a", 0, 0, 1), 0.0, 1.0, uuidOf("0123abcd-4567-89ef-0123-456789abcde0"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);

    // A copy takes the id along with the shared footprint, so it counts as the same zone.
    Zone3dTavrix copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(copy.getZone2d(), a.getZone2d());
}
