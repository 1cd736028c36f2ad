// Sector zones: normalised angles, wrapped and full-disc containment,
// bounding boxes, areas and copies.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Angles.h"
#include "zone_detector/Sector.h"

using namespace korvanta::filter::detection;

namespace {
using korvanta::test::PI;
} // namespace

// Checks the geometry of a sector given by two bearings in radians, a radius and an optional
// origin. Bearings are stored normalised, so a sector that crosses the negative x axis has a
// minimum above its maximum, and containment, bounding box and area must all cope with that. Equal
// bearings mean the full disc. The tests build sectors directly and compare results with values
// worked out by hand.
TEST(SectorZone, AnglesAreNormalised)
{
    struct Case
    {
        double given;
        double stored;
    };
    // The stored range is [-PI, PI), so PI itself becomes -PI. For 7 * PI / 2, taking off two full
    // turns (4 * PI) leaves -PI / 2.
    for (const Case& c : {Case{3 * PI / 2, -PI / 2}, Case{PI, -PI}, Case{-PI, -PI}, Case{0, 0},
                          Case{7 * PI / 2, -PI / 2}, Case{-3 * PI / 2, PI / 2}}) {
        Sector sector("s", c.given, 0.0, 1.0);
        double minAngle = 0;
        double maxAngle = 0;
        double radius = 0;
        sector.getSector(minAngle, maxAngle, radius);
        EXPECT_NEAR(minAngle, c.stored, 1e-12) << c.given;
        EXPECT_GE(minAngle, -PI);
        EXPECT_LT(minAngle, PI);
        EXPECT_DOUBLE_EQ(radius, 1.0);
    }
}

TEST(SectorZone, FullDiscWhenAnglesAreEqual)
{
    Sector sector("disc", 1.0, 1.0, 2.0);
    // (0, -2) lies exactly on the radius and counts as inside, while (2, 1) below is about 2.24
    // away and does not.
    for (const Point& p : {Point(1, 1), Point(-1.5, 0), Point(0, -2), Point(0.1, -1.9)}) {
        EXPECT_TRUE(sector.within(p)) << p.x() << "," << p.y();
    }
    EXPECT_FALSE(sector.within(Point(2, 1)));
    EXPECT_NEAR(sector.area(), PI * 4.0, 1e-12);
    const BoostBox box = sector.envelope();
    EXPECT_NEAR(box.min_corner().x(), -2, 1e-12);
    EXPECT_NEAR(box.min_corner().y(), -2, 1e-12);
    EXPECT_NEAR(box.max_corner().x(), 2, 1e-12);
    EXPECT_NEAR(box.max_corner().y(), 2, 1e-12);
}

TEST(SectorZone, NearlyEqualAnglesContainTheDiscButSpanLittle)
{
    // A span this small is treated as a full disc by within(), so (-1, -1) is inside although its
    // bearing is far from 0.5. Area and box use the real span: 5e-5 * 4 / 2 = 1e-4, and a height
    // of about 0.96 instead of the disc's 4.
    const double span = 5e-5;
    Sector sector("thin", 0.5, 0.5 + span, 2.0);
    EXPECT_TRUE(sector.within(Point(-1, -1)));
    EXPECT_NEAR(sector.area(), span * 4.0 / 2.0, 1e-12);
    const BoostBox box = sector.envelope();
    EXPECT_NEAR(box.min_corner().x(), 0.0, 1e-12);
    EXPECT_LT(box.max_corner().y() - box.min_corner().y(), 2.0);
}

TEST(SectorZone, WrappedSectorExcludesItsBoundaries)
{
    const double deg = PI / 180.0;
    Sector wrapped("w", 170 * deg, -170 * deg, 10.0);
    EXPECT_TRUE(wrapped.within(Point(-5, 0))); // bearing 180
    EXPECT_FALSE(wrapped.within(Point(5, 0))); // bearing 0
    EXPECT_TRUE(wrapped.within(Point(-5, 0.5)));
    // The bearing is about 158 degrees, short of 170. The distance of about 5.4 is within the
    // radius, so only the angle rejects the point.
    EXPECT_FALSE(wrapped.within(Point(-5, 2)));

    // Boundary bearings that atan2 reproduces exactly.
    Sector leftHalf("l", PI / 2, -PI / 2, 10.0);
    double minAngle = 0;
    double maxAngle = 0;
    double radius = 0;
    leftHalf.getSector(minAngle, maxAngle, radius);
    // Exact equality is needed here: if the stored angles differed in the last bit, the points
    // below would miss the boundary and the checks would prove nothing.
    ASSERT_EQ(std::atan2(1.0, 0.0), minAngle);
    ASSERT_EQ(std::atan2(-1.0, 0.0), maxAngle);
    EXPECT_FALSE(leftHalf.within(Point(0, 1)));
    EXPECT_FALSE(leftHalf.within(Point(0, -1)));
    EXPECT_TRUE(leftHalf.within(Point(-1, 0)));

    // Without wrapping, the same two boundary bearings belong to the sector, so each of them falls
    // in exactly one of the two halves.
    Sector rightHalf("r", -PI / 2, PI / 2, 10.0);
    EXPECT_TRUE(rightHalf.within(Point(0, 1)));
    EXPECT_TRUE(rightHalf.within(Point(0, -1)));
    EXPECT_FALSE(rightHalf.within(Point(-1, 0)));

    const double smallDeg = 10 * deg;
    Sector narrow("n", -smallDeg, smallDeg, 10.0);
    EXPECT_TRUE(narrow.within(Point(5, 0)));
    EXPECT_FALSE(narrow.within(Point(-5, 0)));
}

TEST(SectorZone, EnvelopeAndArea)
{
    Sector quarter("q", 0.0, PI / 2, 2.0);
    BoostBox box = quarter.envelope();
    EXPECT_NEAR(box.min_corner().x(), 0, 1e-12);
    EXPECT_NEAR(box.min_corner().y(), 0, 1e-12);
    EXPECT_NEAR(box.max_corner().x(), 2, 1e-12);
    EXPECT_NEAR(box.max_corner().y(), 2, 1e-12);
    EXPECT_NEAR(quarter.area(), PI, 1e-12);

    // A narrow wedge away from the axes still holds its apex.
    Sector wedge("w", PI / 6, PI / 3, 2.0, Point(10, 20));
    // No axis is crossed, so the far corner comes from the arc's ends: about 11.73 from the 30
    // degree end and 21.73 from the 60 degree end.
    box = wedge.envelope();
    EXPECT_NEAR(box.min_corner().x(), 10, 1e-12);
    EXPECT_NEAR(box.min_corner().y(), 20, 1e-12);
    EXPECT_NEAR(box.max_corner().x(), 10 + 2 * std::cos(PI / 6), 1e-12);
    EXPECT_NEAR(box.max_corner().y(), 20 + 2 * std::sin(PI / 3), 1e-12);

    // Wrapped through pi: reaches -x only.
    Sector back("b", 3 * PI / 4, -3 * PI / 4, 1.0);
    // The arc runs from 135 to 225 degrees. The apex sets the maximum x of 0, and a quarter turn
    // at radius 1 has area PI / 4.
    box = back.envelope();
    EXPECT_NEAR(box.min_corner().x(), -1, 1e-12);
    EXPECT_NEAR(box.max_corner().x(), 0, 1e-12);
    EXPECT_NEAR(box.min_corner().y(), -std::sin(PI / 4), 1e-12);
    EXPECT_NEAR(box.max_corner().y(), std::sin(PI / 4), 1e-12);
    EXPECT_NEAR(back.area(), PI / 4, 1e-12);
}

TEST(SectorZone, CopyKeepsOrigin)
{
    Sector sector("s", -PI / 4, PI / 4, 3.0, Point(5, 5));
    const auto copy = sector.makeCopy();
    EXPECT_EQ(copy->type(), Sector::TYPE_NAME);
    EXPECT_EQ(copy->name(), "s");
    for (const Point& p : {Point(7, 5), Point(5.5, 5), Point(3, 5), Point(1, 1), Point(7.9, 5.1)}) {
        EXPECT_EQ(copy->within(p), sector.within(p)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(copy->within(Point(7, 5)));
    EXPECT_FALSE(copy->within(Point(2, 0)));

    // Each copy holds its own origin. From (0, 0) the point (2, 0) is 2 away and inside; from the
    // copy's (5, 5) it is about 5.8 away, beyond the radius of 3.
    sector.setOrigin(0, 0);
    EXPECT_TRUE(sector.within(Point(2, 0)));
    EXPECT_FALSE(copy->within(Point(2, 0)));
}
