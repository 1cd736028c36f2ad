// The zone shapes' settings layout: round trips, precision, and the settings
// path being restored whatever happens.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <settings_manager/SettingsManager.h>

#include "Angles.h"
#include "ZoneTestLog.h"
#include "zone_detector/Polygon.h"
#include "zone_detector/Rectangle.h"
#include "zone_detector/Sector.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;

namespace {

using korvanta::test::PI;
// Checks how polygons, rectangles and sectors write themselves under the current settings node and
// read themselves back. Each shape stores a "shape" word plus a child node of its own, and both
// directions enter that child and must leave it again, because callers share one store whose
// current path decides where the next access lands. Polygons keep single precision, while
// rectangles and sectors keep double. The last test drives loads that throw at different depths
// and checks that the path still comes back.
constexpr double TWO_PI = 6.283185307179586;

// A settings store positioned on a fresh zone node.
class ZoneNode : public ::testing::Test
{
protected:
    void SetUp() override { settings.pathPush("Zones.Zone"); }

    SettingsManager settings;
};

} // namespace

TEST_F(ZoneNode, PolygonLayoutAndSinglePrecisionRoundTrip)
{
    Polygon polygon("p", {{0.1, 0.2}, {0.3, 1.7}, {2.5, -0.9}});
    polygon.save(settings);
    EXPECT_EQ(settings.path(), "Settings.Zones.Zone");
    EXPECT_EQ(settings.get<std::string>("shape"), "polygon");
    settings.pathPush("Polygon");
    // Three vertices give three "Point" children, so no closing vertex is written.
    EXPECT_EQ(settings.getChildCount("Point"), 3);
    settings.pathPop();

    Polygon loaded("loaded", settings);
    EXPECT_EQ(settings.path(), "Settings.Zones.Zone");
    std::vector<Point> vertices;
    loaded.getPolygon(vertices);
    ASSERT_EQ(vertices.size(), 3u);
    // Only single precision survives: the text holds 9 significant digits.
    EXPECT_EQ(static_cast<float>(vertices[0].x()), 0.1f);
    EXPECT_EQ(static_cast<float>(vertices[0].y()), 0.2f);
    // 0.1 has no exact binary form, so the float read back differs from the double. 2.5 is exact
    // in both, which is why it can be compared directly below.
    EXPECT_NE(vertices[0].x(), 0.1);
    EXPECT_NE(vertices[0].y(), 0.2);
    EXPECT_EQ(vertices[2].x(), 2.5);
    EXPECT_EQ(loaded.name(), "loaded");
}

TEST_F(ZoneNode, LoadingReplacesThePreviousVertices)
{
    // The stored polygon has three vertices and the target already has four. A load that appended
    // would end with seven.
    Polygon("p", std::vector<Point>{{0, 0}, {0, 1}, {1, 1}}).save(settings);
    Polygon polygon("q", {{5, 5}, {6, 6}, {7, 5}, {9, 9}});
    polygon.load(settings);
    std::vector<Point> vertices;
    polygon.getPolygon(vertices);
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1].y(), 1.0);
}

TEST_F(ZoneNode, PolygonWithoutNodeIsEmptyAndCreatesTheNode)
{
    Polygon polygon("p", settings);
    std::vector<Point> vertices;
    polygon.getPolygon(vertices);
    EXPECT_TRUE(vertices.empty());
    // Loading is not read-only: a missing node is added to the store instead of being reported as
    // an error.
    EXPECT_TRUE(settings.exists("Polygon"));
    EXPECT_EQ(settings.path(), "Settings.Zones.Zone");
}

TEST_F(ZoneNode, RectangleKeepsDoublePrecision)
{
    // The rotation has 17 significant digits, enough to identify any double, so the comparisons
    // below can be exact.
    Rectangle rectangle("r", {{0.1, 0.2}, {3.3, 4.7}}, 12.345678901234567);
    rectangle.save(settings);
    EXPECT_EQ(settings.get<std::string>("shape"), "rectangle");

    Rectangle loaded("r", settings);
    std::vector<Point> corners;
    double rotation = 0;
    loaded.getRectangle(corners, rotation);
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0].x(), 0.1);
    EXPECT_EQ(corners[0].y(), 0.2);
    EXPECT_EQ(corners[1].x(), 3.3);
    EXPECT_EQ(corners[1].y(), 4.7);
    EXPECT_EQ(rotation, 12.345678901234567);

    // The four vertices are computed from the two corners and the rotation. Identical inputs give
    // identical results, so exact comparison holds here too.
    std::vector<Point> a;
    std::vector<Point> b;
    rectangle.getPolygon(a);
    loaded.getPolygon(b);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].x(), b[i].x());
        EXPECT_EQ(a[i].y(), b[i].y());
    }
}

TEST_F(ZoneNode, RectangleWithThreePointsIsEmptyAndLogged)
{
    settings.pathPush("Rectangle");
    settings.set<double>("rotation", 0.0);
    for (int i = 0; i < 3; ++i) {
        // The index picks one of several children with the same name, and an index equal to their
        // count appends a new one. Each push needs its own pop, or the next point would be nested
        // inside this one.
        settings.pathPush("Point", i, nullptr);
        settings.set<double>("x", i);
        settings.set<double>("y", i);
        settings.pathPop();
    }
    settings.pathPop();

    zoneLog().clear();
    Rectangle rectangle("r", settings);
    // A wrong number of points does not throw, unlike a missing rotation. The rectangle stays
    // usable but has no area and contains nothing.
    EXPECT_EQ(
        zoneLog().countContaining("Rectangle defined from file must have two points but has 3"),
        1u);
    EXPECT_EQ(settings.path(), "Settings.Zones.Zone");
    EXPECT_DOUBLE_EQ(rectangle.area(), 0.0);
    EXPECT_FALSE(rectangle.within(Point(0.5, 0.5)));
}

TEST_F(ZoneNode, SectorRoundTrips)
{
    struct Case
    {
        double minAngle;
        double maxAngle;
    };
    // The first pair wraps through pi, with its minimum above its maximum. The angles are compared
    // with a tolerance, the radius exactly.
    for (const Case& c : {Case{3.0, -3.0}, Case{-1.0, 2.5}, Case{0.123456789012345, 0.5}}) {
        // A new store for each case keeps a value left by an earlier case from hiding one that was
        // not written.
        SettingsManager store;
        store.pathPush("Zone");
        Sector sector("s", c.minAngle, c.maxAngle, 7.25);
        sector.save(store);
        EXPECT_EQ(store.get<std::string>("shape"), "sector");
        Sector loaded("s", store);
        double minAngle = 0;
        double maxAngle = 0;
        double radius = 0;
        loaded.getSector(minAngle, maxAngle, radius);
        EXPECT_NEAR(minAngle, c.minAngle, 1e-14);
        EXPECT_NEAR(maxAngle, c.maxAngle, 1e-14);
        EXPECT_EQ(radius, 7.25);
        EXPECT_EQ(store.path(), "Settings.Zone");
    }
}

TEST_F(ZoneNode, FullDiscIsSavedAsAFullTurn)
{
    Sector disc("d", 1.0, 1.0, 2.0);
    disc.save(settings);
    EXPECT_DOUBLE_EQ(settings.get<double>("Sector.minAngle"), 1.0);
    // The maximum is written one turn higher, about 7.283, so the file shows a whole turn and not
    // an empty span.
    EXPECT_DOUBLE_EQ(settings.get<double>("Sector.maxAngle"), 1.0 + TWO_PI);

    Sector loaded("d", settings);
    double minAngle = 0;
    double maxAngle = 0;
    double radius = 0;
    loaded.getSector(minAngle, maxAngle, radius);
    // Normalising 1.0 + 2 * PI may leave a rounding error, so the angles are only nearly equal
    // again. The sector must still count as a full disc, with area 4 * PI and not almost nothing.
    EXPECT_NEAR(maxAngle, minAngle, 1e-12);
    EXPECT_TRUE(loaded.within(Point(-1.9, 0)));
    EXPECT_NEAR(loaded.area(), PI * 4.0, 1e-9);
}

TEST_F(ZoneNode, SectorOriginIsNotSaved)
{
    Sector sector("s", -PI / 4, PI / 4, 3.0, Point(5, 5));
    sector.save(settings);
    Sector loaded("s", settings);
    // A sector that was placed elsewhere comes back at (0, 0), so its origin has to be set again
    // after loading. Here (7, 5) was inside the saved sector but is about 8.6 from the loaded
    // one's origin.
    EXPECT_EQ(loaded.origin().x(), 0.0);
    EXPECT_EQ(loaded.origin().y(), 0.0);
    EXPECT_TRUE(loaded.within(Point(2, 0)));
    EXPECT_FALSE(loaded.within(Point(7, 5)));
}

// Every failed load leaves the settings path where the caller had it, so the
// caller's next reads and writes land on the right node.
TEST_F(ZoneNode, FailedLoadsRestoreThePath)
{
    // The lambdas capture nothing, so they convert to plain function pointers. prepare must return
    // with the path where it found it, and load is expected to throw.
    struct Case
    {
        const char* what;
        void (*prepare)(SettingsManager&);
        void (*load)(SettingsManager&);
    };
    const Case cases[] = {
        {"polygon point without x",
         [](SettingsManager& s) {
             // A dotted path is entered in one step, and the single pop below undoes both levels.
             s.pathPush("Polygon.Point");
             s.set<float>("y", 1.0f);
             s.pathPop();
         },
         [](SettingsManager& s) { Polygon("p", s); }},
        {"polygon point with bad y",
         [](SettingsManager& s) {
             // "x" is readable and "y" is not, so the failure comes while the load is already
             // inside the point.
             s.pathPush("Polygon.Point");
             s.set<std::string>("x", "1");
             s.set<std::string>("y", "north");
             s.pathPop();
         },
         [](SettingsManager& s) {
             // This case calls load() on an existing object, so that entry is covered as well as
             // the loading constructors.
             Polygon polygon("p");
             polygon.load(s);
         }},
        {"rectangle without rotation",
         [](SettingsManager& s) {
             s.pathPush("Rectangle");
             s.pathPop();
         },
         [](SettingsManager& s) { Rectangle("r", s); }},
        {"rectangle corner without y",
         [](SettingsManager& s) {
             s.pathPush("Rectangle");
             s.set<double>("rotation", 0.0);
             s.pathPush("Point", 0, nullptr);
             s.set<double>("x", 0.0);
             s.set<double>("y", 0.0);
             s.pathPop();
             // The first corner is complete and the second lacks "y", so the load fails two levels
             // down, and both levels have to be undone.
             s.pathPush("Point", 1, nullptr);
             s.set<double>("x", 0.0);
             s.pathPop();
             s.pathPop();
         },
         [](SettingsManager& s) { Rectangle("r", s); }},
        {"sector without radius",
         [](SettingsManager& s) {
             s.pathPush("Sector");
             s.set<double>("minAngle", 0.0);
             s.set<double>("maxAngle", 1.0);
             s.pathPop();
         },
         [](SettingsManager& s) { Sector("s", s); }},
        {"sector without node", [](SettingsManager&) {},
         [](SettingsManager& s) { Sector("s", s); }},
    };
    for (const Case& c : cases) {
        SettingsManager store;
        // The two levels are pushed separately so that the single pop at the end must land on
        // "Zones". A load that left an extra step behind, or removed one, would show up there.
        store.pathPush("Zones");
        store.pathPush("Zone");
        c.prepare(store);
        // If prepare left the path elsewhere, the check after the load would say nothing about the
        // load itself.
        ASSERT_EQ(store.path(), "Settings.Zones.Zone") << c.what;
        // ptree_error is the common base of the exceptions for a missing path and for a value that
        // cannot be converted, so one expectation fits all cases.
        EXPECT_THROW(c.load(store), boost::property_tree::ptree_error) << c.what;
        EXPECT_EQ(store.path(), "Settings.Zones.Zone") << c.what;
        // The caller's next write lands on its own node.
        store.set<std::string>("marker", "here");
        store.pathPop();
        EXPECT_EQ(store.path(), "Settings.Zones") << c.what;
        EXPECT_EQ(store.get<std::string>("Zone.marker"), "here") << c.what;
    }
}
