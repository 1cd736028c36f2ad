/*
 * Checks how angle differences wrap, then the LaneLine measures, of which angleTo() relies on that
 * wrapping. Tables of small lines with known geometry cover angle and distance, including swapped
 * ends and swapped operands. The last test fixes what a default line holds.
 */
#include <tavrix_types/AngleDiff.h>
#include <tavrix_types/LaneLine.h>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta {
namespace tavrix {
namespace {

using Point = kcl::Cart<float, frames::Ground>;

// Builds a line at height 0 with scalar 0, for cases where x and y alone matter.
LaneLine line(float x0, float y0, float x1, float y1)
{
    return LaneLine(LaneLine::Segment(Point(x0, y0, 0.0F), Point(x1, y1, 0.0F)), 0.0F);
}

TEST(AngleDiffTest, WrapTable)
{
    const float pi = static_cast<float>(M_PI);
    struct Case
    {
        float a;
        float b;
        float expected;
    };
    // Whole turns are taken off until the result lies between -pi and pi: 3 - (-3) is 6, less 2 pi
    // gives -0.2832, and 20 loses three turns. At exactly half a turn the sign flips, so pi - 0 is
    // expected as -pi.
    const Case cases[] = {
        {3.0F, -3.0F, -0.2831853F},
        {-3.0F, 3.0F, 0.2831853F},
        {pi, 0.0F, -pi},
        {0.0F, pi, pi},
        {0.0F, 0.0F, 0.0F},
        {1.0F, 0.5F, 0.5F},
        {0.5F, 1.0F, -0.5F},
        {7.0F, 0.0F, 7.0F - 2.0F * pi},
        {-7.0F, 0.0F, -7.0F + 2.0F * pi},
        {20.0F, 0.0F, 20.0F - 6.0F * pi},
        {3.0F * pi / 2.0F, 0.0F, -pi / 2.0F},
    };
    for (const Case& c : cases) {
        const float diff = kcl::angleDiff<float>(c.a, c.b);
        EXPECT_NEAR(c.expected, diff, 2e-6) << c.a << " - " << c.b;
        // These bounds have no tolerance, so a result rounded just past pi counts as a failure.
        EXPECT_GE(diff, -pi) << c.a << " - " << c.b;
        EXPECT_LE(diff, pi) << c.a << " - " << c.b;
    }
}

TEST(LaneLineTest, AnglePointsTowardsGrowingX)
{
    const float quarter = static_cast<float>(M_PI / 4.0);
    struct Case
    {
        LaneLine lane;
        float expected;
    };
    // The first six cases are pairs with swapped ends and one shared angle. In the two vertical
    // ones both x are equal, so the stored order decides the sign.
    const Case cases[] = {
        {line(1, 0, 0, 1), -quarter},
        {line(0, 1, 1, 0), -quarter},
        {line(0, 0, 1, 1), quarter},
        {line(1, 1, 0, 0), quarter},
        {line(0, 0, 2, 0), 0.0F},
        {line(2, 0, 0, 0), 0.0F},
        {line(0, 0, 0, 1), static_cast<float>(M_PI / 2.0)},
        {line(0, 1, 0, 0), -static_cast<float>(M_PI / 2.0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.expected, c.lane.angle(), 1e-6)
            << c.lane.segment.start.x << "," << c.lane.segment.start.y << " -> "
            << c.lane.segment.end.x << "," << c.lane.segment.end.y;
    }
    // angleTo() subtracts the other line's angle from its own: pi/4 - (-pi/4) is pi/2, and
    // swapping the lines flips the sign.
    EXPECT_NEAR(2.0F * quarter, line(0, 0, 1, 1).angleTo(line(1, 0, 0, 1)), 1e-6);
    EXPECT_NEAR(-2.0F * quarter, line(1, 0, 0, 1).angleTo(line(0, 0, 1, 1)), 1e-6);
}

TEST(LaneLineTest, DistanceBetweenSegments)
{
    struct Case
    {
        LaneLine a;
        LaneLine b;
        float expected;
    };
    // In the third case the nearest ends differ by 3 in x and 4 in y, which gives 5.
    const Case cases[] = {
        {line(0, 0, 2, 2), line(0, 2, 2, 0), 0.0F}, // crossing
        {line(0, 0, 2, 0), line(0, 3, 2, 3), 3.0F}, // parallel
        {line(0, 0, 1, 0), line(4, 4, 5, 4), 5.0F}, // end to end: (1,0)-(4,4)
        {line(0, 0, 4, 0), line(2, 1, 2, 5), 1.0F}, // end onto the middle of the other
        {line(0, 0, 2, 0), line(2, 0, 3, 5), 0.0F}, // touching ends
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.expected, c.a.distanceTo(c.b), 1e-5);
        // The result must not depend on which line is asked.
        EXPECT_NEAR(c.expected, c.b.distanceTo(c.a), 1e-5);
    }
    // Height plays no part.
    const LaneLine raised(LaneLine::Segment(Point(0, 3, 10), Point(2, 3, 10)), 0.0F);
    // If the height of 10 counted, this would be about 10.4.
    EXPECT_NEAR(3.0F, line(0, 0, 2, 0).distanceTo(raised), 1e-5);
}

TEST(LaneLineTest, DefaultIsInvalidAndScalarIsCarried)
{
    const LaneLine lane;
    // NaN is unequal to itself, so these checks need isnan() and not a comparison.
    EXPECT_TRUE(std::isnan(lane.segment.start.x));
    EXPECT_TRUE(std::isnan(lane.segment.start.y));
    EXPECT_TRUE(std::isnan(lane.segment.start.z));
    EXPECT_TRUE(std::isnan(lane.segment.end.x));
    EXPECT_TRUE(std::isnan(lane.segment.end.y));
    EXPECT_TRUE(std::isnan(lane.segment.end.z));
    // The default constructor initialises segment alone, so this zero comes from the declaration
    // of scalar.
    EXPECT_EQ(0.0F, lane.scalar);
    EXPECT_EQ(2.5F, LaneLine(LaneLine::Segment(Point(0, 0, 0), Point(1, 0, 0)), 2.5F).scalar);
}

} // namespace
} // namespace tavrix
} // namespace korvanta
