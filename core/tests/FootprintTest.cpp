/*
 * Checks the planar geometry of State: footprint corners and polygons, overlap and distance
 * between pairs, relative heading, and the 2D parts of position, velocity and acceleration. Two
 * builders supply the inputs, one giving a full box and the other a position alone, which stands
 * for states with missing parts. Pair results come from a parameterised table that is run in both
 * orders. Missing data has its own expectations, which differ by method: NaN, a zero heading, an
 * empty optional or corners collapsed onto the centroid.
 */
#include "core/State.h"
#include "core/StateValues.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "Angles.h"
#include <gtest/gtest.h>

using korvanta::core::State;
using korvanta::core::StateValues;

namespace {

using korvanta::test::PI_F;

// Heading is in radians, counterclockwise from the x axis. The box lies at z = 0 with height 1, so
// the planar results depend on the arguments alone.
State box(float x, float y, float heading, float length, float width)
{
    State s;
    s.position = State::Gaussian3(Eigen::Vector3f(x, y, 0), Eigen::Matrix3f::Identity());
    s.heading = State::Gaussian1(heading, 0);
    s.dimensions = State::Dims(length, width, 1);
    return s;
}

// Heading and dimensions are deliberately not set; tests use this to reach the paths for missing
// values.
State point(float x, float y)
{
    State s;
    s.position = State::Gaussian3(Eigen::Vector3f(x, y, 0), Eigen::Matrix3f::Identity());
    return s;
}

TEST(FootprintTest, CornersWalkClockwiseFromFrontLeft)
{
    // Length 4 runs along x and width 2 along y, so the half sizes are 2 and 1 and the front left
    // corner is (2, 1).
    const State s = box(0, 0, 0, 4, 2);
    const auto corners = s.getCorners2D();
    const std::vector<Eigen::Vector2f> expected = {{2, 1}, {2, -1}, {-2, -1}, {-2, 1}};
    ASSERT_EQ(corners.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;
    }

    // The outer ring is closed: four corners plus the first one repeated at the end, hence five
    // points.
    const auto polygon = s.getBoostPolygon();
    ASSERT_EQ(polygon.outer().size(), 5u);
    EXPECT_EQ(polygon.outer().back().x(), 2.0);
    EXPECT_EQ(polygon.outer().back().y(), 1.0);
    EXPECT_TRUE(polygon.inners().empty());

    // A quarter turn maps (x, y) to (-y, x), so the front left corner (2, 1) goes to (-1, 2). The
    // corner order turns with the box.
    const auto turned = box(0, 0, PI_F / 2, 4, 2).getCorners2D();
    EXPECT_TRUE(turned[0].isApprox(Eigen::Vector2f(-1, 2), 1e-6f));
}

TEST(FootprintTest, StateValuesGiveTheSameFootprint)
{
    State s = box(3, -1, 0.7f, 4, 2);
    // An off-centre anchor combined with a heading makes the two classes agree on the order of
    // shift and rotation, which a centred box would not show.
    s.dimensions->anchor = korvanta::kcl::Cart<float, korvanta::frames::Trackable>(1, 0.5f, 0);
    const StateValues v(s);
    const auto a = s.getCorners2D();
    const auto b = v.getCorners2D();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(a[i].isApprox(b[i], 1e-6f)) << "corner " << i;
    }
    EXPECT_EQ(v.getBoostPolygon().outer().size(), 5u);
}

TEST(FootprintTest, CornersWithoutDimensionsCoincideWithTheCentroid)
{
    for (const auto& corner : point(1, 2).getCorners2D()) {
        EXPECT_EQ(corner, Eigen::Vector2f(1, 2));
    }
}

struct PairCase
{
    const char* name;
    State a;
    State b;
    double overlap;
    double distance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PairCase. Failures then show the case name.
void PrintTo(const PairCase& tc, std::ostream* os) { *os << tc.name; }

class FootprintPairTest : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(FootprintPairTest, OverlapAndDistance)
{
    const PairCase& tc = GetParam();
    // Both measures must be symmetric, so each pair is also checked with its states exchanged.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as given");
        const State& a = swapped ? tc.b : tc.a;
        const State& b = swapped ? tc.a : tc.b;
        EXPECT_NEAR(a.overlap(b), tc.overlap, 1e-9);
        EXPECT_NEAR(a.distance(b), tc.distance, 1e-6);
    }
}

// Overlap is intersection area over union area. Shifting a 4 x 2 box by 2 leaves 4 shared of 8 + 8
// - 4 = 12, so 1/3; the quarter square gives 0.25 / (8 + 1 - 0.25); the crossed boxes give 1 / (10
// + 10 - 1). Distance is the gap between the outlines and 0 on contact: centres 10 apart less two
// half lengths of 2 leave 6. The names become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Footprints, FootprintPairTest,
    ::testing::Values(
        PairCase{"identical", box(0, 0, 0, 4, 2), box(0, 0, 0, 4, 2), 1.0, 0.0},
        PairCase{"shiftedAlongLength", box(0, 0, 0, 4, 2), box(2, 0, 0, 4, 2), 1.0 / 3.0, 0.0},
        PairCase{"disjoint", box(0, 0, 0, 4, 2), box(10, 0, 0, 4, 2), 0.0, 6.0},
        PairCase{"touching", box(0, 0, 0, 4, 2), box(4, 0, 0, 4, 2), 0.0, 0.0},
        // A square centred on a corner covers a quarter of itself
        // inside the box, however it is turned.
        PairCase{"cornerInside", box(0, 0, 0, 4, 2), box(2, 1, 0.3f, 1, 1), 0.25 / 8.75, 0.0},
        PairCase{"oneHoldsTheOther", box(0, 0, 0, 4, 2), box(0, 0, 0, 1, 1), 1.0 / 8.0, 0.0},
        // Two long thin boxes laid crosswise: no corner of either
        // lies in the other, yet they cross.
        PairCase{"crossing", box(0, 0, 0, 10, 1), box(0, 0, PI_F / 2, 10, 1), 1.0 / 19.0, 0.0},
        PairCase{"pointsOnly", point(0, 0), point(3, 4), 0.0, 5.0},
        PairCase{"pointInsideBox", box(0, 0, 0, 4, 2), point(1, 0.5f), 0.0, 0.0},
        PairCase{"pointBesideBox", box(0, 0, 0, 4, 2), point(0, 3), 0.0, 2.0}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST(FootprintTest, StatesWithoutPositionGiveNaN)
{
    State noPosition = box(0, 0, 0, 4, 2);
    // Heading and dimensions stay set, so the missing position alone must produce the NaN, on
    // whichever side it is.
    noPosition.position.reset();
    const State other = box(0, 0, 0, 4, 2);
    EXPECT_TRUE(std::isnan(noPosition.overlap(other)));
    EXPECT_TRUE(std::isnan(other.overlap(noPosition)));
    EXPECT_TRUE(std::isnan(noPosition.distance(other)));
    EXPECT_TRUE(std::isnan(other.distance(noPosition)));
    EXPECT_TRUE(std::isnan(State::getSquaredDistance(noPosition, other)));
}

TEST(FootprintTest, RelativeHeadingWrapsIntoHalfOpenRange)
{
    struct Case
    {
        float a, b, expected;
    };
    // The range is [-pi, pi). 3 - (-3) = 6 lies above pi and wraps to 6 - 2 pi, about -0.28, while
    // a difference of exactly pi becomes -pi.
    for (const Case tc :
         {Case{3.0f, -3.0f, 6.0f - 2 * PI_F}, Case{PI_F, 0.0f, -PI_F}, Case{0.5f, 0.25f, 0.25f},
          Case{-3.0f, 3.0f, 2 * PI_F - 6.0f}, Case{0.0f, 0.0f, 0.0f}}) {
        const float r = box(0, 0, tc.a, 1, 1).relativeHeading(box(0, 0, tc.b, 1, 1));
        EXPECT_NEAR(r, tc.expected, 1e-5f) << tc.a << " - " << tc.b;
        // The lower bound is attainable and gets slack for float rounding; the upper bound is
        // excluded, so it stays strict.
        EXPECT_GE(r, -PI_F - 1e-6f);
        EXPECT_LT(r, PI_F);
    }
    EXPECT_TRUE(std::isnan(point(0, 0).relativeHeading(box(0, 0, 1, 1, 1))));
    EXPECT_TRUE(std::isnan(box(0, 0, 1, 1, 1).relativeHeading(point(0, 0))));
}

TEST(FootprintTest, SquaredDistanceOfPositions)
{
    State a = point(1, 2);
    State b = point(4, 6);
    // Height counts as well: the differences 3, 4 and 12 give 9 + 16 + 144 = 169.
    b.position->mean.z() = 12;
    EXPECT_FLOAT_EQ(State::getSquaredDistance(a, b), 9 + 16 + 144);
}

TEST(FootprintTest, VelocityHeadingAndPlanarParts)
{
    State s;
    // Without a velocity the heading is 0, not the NaN that relativeHeading gives for a missing
    // heading.
    EXPECT_EQ(s.velocityHeading(), 0.0f);
    EXPECT_FALSE(s.position2D());
    EXPECT_FALSE(s.velocity2D());
    EXPECT_FALSE(s.acceleration2D());

    Eigen::Matrix3f covariance;
    // Filled row by row with nine distinct values, so a transposed or shifted 2 x 2 block can't
    // pass. The planar part must be rows and columns 0 and 1: 1, 2, 4, 5.
    covariance << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    s.velocity = State::Gaussian3(Eigen::Vector3f(0, 1, 0), covariance);
    EXPECT_NEAR(s.velocityHeading(), PI_F / 2, 1e-6f);

    const auto planar = s.velocity2D();
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->mean, Eigen::Vector2f(0, 1));
    Eigen::Matrix2f upperLeft;
    upperLeft << 1, 2, 4, 5;
    EXPECT_EQ(planar->covariance, upperLeft);
}

} // namespace
