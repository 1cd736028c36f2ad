/*
 * Checks a state built from optional Gaussian parts and the flat set of 20 floats derived from it.
 * fullState() supplies a state with all six parts present, so a test can drop or alter one part
 * and see what follows. valuesOf() lays the floats out in memory order, which lets tests compare
 * the whole stream or look at single indices. An absent part prints as not available in the text
 * form and becomes NaN in the flat form.
 */
#include "core/State.h"
#include "core/StateValues.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Angles.h"
#include "core/AlmostEq.h"
#include "core/Cart.h"

using korvanta::core::State;
using korvanta::core::StateValues;

namespace {

using korvanta::test::PI_F;

State::Gaussian3 gaussian3(float x, float y, float z)
{
    return State::Gaussian3(Eigen::Vector3f(x, y, z), Eigen::Matrix3f::Identity() * 0.5f);
}

State fullState()
{
    State s;
    s.position = gaussian3(1, 2, 3);
    s.velocity = gaussian3(4, 5, 6);
    s.acceleration = gaussian3(7, 8, 9);
    s.heading = State::Gaussian1(0.5f, 0.01f);
    s.headingRate = State::Gaussian1(0.1f, 0.02f);
    s.dimensions = State::Dims(
        4, 2, 1.5f, korvanta::kcl::Cart<float, korvanta::frames::Trackable>(1, 0.5f, 0.25f));
    return s;
}

std::vector<float> valuesOf(const StateValues& v)
{
    static_assert(sizeof(StateValues) == StateValues::VALUE_COUNT * sizeof(float),
                  "the stream carries the 20 values without padding");
    // Copying the raw bytes exposes the member order, so a reordered field shows up here even
    // though reading it by name would still work.
    std::vector<float> out(StateValues::VALUE_COUNT);
    std::memcpy(out.data(), &v, sizeof(StateValues));
    return out;
}

TEST(StateTest, DefaultStatePrintsEverySectionAsNotAvailable)
{
    std::ostringstream os;
    os << State();
    EXPECT_EQ(
        os.str(),
        "POSITION\n(not available)\nVELOCITY\n(not available)\nACCELERATION\n(not available)\n"
        "HEADING\n(not available)\nHEADING RATE\n(not available)\nDIMENSIONS\n(not available)\n");
}

TEST(StateTest, TextFormShowsEveryPresentPart)
{
    State s;
    s.heading = State::Gaussian1(0.5f, 0.25f);
    s.dimensions = State::Dims(4, 2, 1);
    s.position = State::Gaussian3(Eigen::Vector3f(1, 2, 3), Eigen::Matrix3f::Identity());
    std::ostringstream os;
    os << s;
    const std::string text = os.str();
    EXPECT_NE(text.find("POSITION\nmean: 1 2 3\ncovariance:\n1 0 0\n0 1 0\n0 0 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("HEADING\nmean: 0.5\ncovariance: 0.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DIMENSIONS\n length: 4 width: 2 height: 1\nanchor: (0, 0, 0)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("VELOCITY\n(not available)\n"), std::string::npos);
}

TEST(StateTest, CentroidTurnsTheAnchorByTheHeading)
{
    State s;
    s.position = gaussian3(2, 3, 1);
    s.heading = State::Gaussian1(PI_F / 2, 0);
    s.dimensions =
        State::Dims(4, 2, 1, korvanta::kcl::Cart<float, korvanta::frames::Trackable>(1, 0, 0.5f));
    // The quarter turn takes the anchor (1, 0) to (0, 1), and (2, 3) - (0, 1) gives (2, 2).
    // Heading leaves z alone: 1 - 0.5 = 0.5.
    EXPECT_TRUE(s.centroid2D().isApprox(Eigen::Vector2f(2, 2), 1e-6f));
    EXPECT_FLOAT_EQ(s.centroid().z(), 0.5f);

    s.heading.reset(); // the anchor is then subtracted unrotated
    EXPECT_TRUE(s.rotationMatrix().isIdentity());
    EXPECT_TRUE(s.centroid().isApprox(Eigen::Vector3f(1, 3, 0.5f)));

    s.dimensions.reset(); // no anchor: the centroid is the position
    EXPECT_EQ(s.centroid(), Eigen::Vector3f(2, 3, 1));
}

TEST(StateTest, CentroidWithoutPositionIsNaN)
{
    State s;
    s.heading = State::Gaussian1(1, 0);
    EXPECT_TRUE(s.centroid2D().array().isNaN().all());
    EXPECT_TRUE(s.centroid().array().isNaN().all());
}

TEST(StateTest, AlmostEqUsesAbsoluteThenSignedRelativeTolerance)
{
    const float nan = std::nanf("");
    struct Case
    {
        float a, b, tolerance;
        bool equal;
    };
    // At 1000 the difference of about 0.0005 exceeds 1e-6 but stays below 1000 * 1e-6 = 0.001, so
    // the relative test accepts it. For -1000 the same product is negative and can admit no
    // difference. NaN fails whatever the tolerance.
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 0.0f, true},
        {1.0f, 1.1f, 0.2f, true},
        {1000.0f, 1000.0005f, 1e-6f, true},    // relative test
        {-1000.0f, -1000.0005f, 1e-6f, false}, // only the absolute test for negatives
        {1.0f, 1.01f, 1e-6f, false},
        {nan, nan, 1.0f, false},
        {nan, 1.0f, 1.0f, false},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(korvanta::almostEq(tc.a, tc.b, tc.tolerance), tc.equal) << tc.a << " vs " << tc.b;
    }
}

TEST(StateValuesTest, TwentyValuesKeepTheStreamOrder)
{
    const StateValues v(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);
    std::vector<float> expected;
    for (int i = 1; i <= 20; ++i) {
        expected.push_back(static_cast<float>(i));
    }
    EXPECT_EQ(valuesOf(v), expected);
    EXPECT_EQ(v.position, Eigen::Vector3f(1, 2, 3));
    EXPECT_EQ(v.velocity, Eigen::Vector3f(4, 5, 6));
    EXPECT_EQ(v.acceleration, Eigen::Vector3f(7, 8, 9));
    EXPECT_EQ(v.centroid, Eigen::Vector3f(10, 11, 12));
    EXPECT_EQ(v.length, 13);
    EXPECT_EQ(v.width, 14);
    EXPECT_EQ(v.height, 15);
    EXPECT_EQ(v.anchor, Eigen::Vector3f(16, 17, 18));
    EXPECT_EQ(v.heading, 19);
    EXPECT_EQ(v.headingRate, 20);
}

TEST(StateValuesTest, BuiltFromAFullStateTakesMeansAndCentroid)
{
    const State s = fullState();
    const StateValues v(s);
    const Eigen::Vector3f c = s.centroid();
    // Indices 9 to 11 hold the centroid, 12 to 17 the dimensions with their anchor, 18 and 19 the
    // heading and its rate. The comparison is exact, so the means must arrive unrounded.
    const std::vector<float> expected = {1,     2,     3, 4, 5,    6, 7,    8,     9,    c.x(),
                                         c.y(), c.z(), 4, 2, 1.5f, 1, 0.5f, 0.25f, 0.5f, 0.1f};
    EXPECT_EQ(valuesOf(v), expected);
    EXPECT_TRUE(v == s);
    EXPECT_TRUE(s == v);
    EXPECT_TRUE(v.centroid2D().isApprox(s.centroid2D()));

    StateValues assigned;
    assigned = s;
    EXPECT_TRUE(assigned == v);
}

TEST(StateValuesTest, AbsentPartsBecomeNaN)
{
    struct Case
    {
        const char* name;
        void (*drop)(State&);
        std::vector<int> nanIndices;
    };
    // Dropping the position also loses the centroid at 9 to 11. Dropping the heading or the
    // dimensions leaves the centroid a number, because it falls back to an unrotated anchor or to
    // the bare position.
    const std::vector<Case> cases = {
        {"position", [](State& s) { s.position.reset(); }, {0, 1, 2, 9, 10, 11}},
        {"velocity", [](State& s) { s.velocity.reset(); }, {3, 4, 5}},
        {"acceleration", [](State& s) { s.acceleration.reset(); }, {6, 7, 8}},
        {"heading", [](State& s) { s.heading.reset(); }, {18}},
        {"headingRate", [](State& s) { s.headingRate.reset(); }, {19}},
        {"dimensions", [](State& s) { s.dimensions.reset(); }, {12, 13, 14, 15, 16, 17}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        State s = fullState();
        tc.drop(s);
        const std::vector<float> values = valuesOf(StateValues(s));
        for (int i = 0; i < StateValues::VALUE_COUNT; ++i) {
            const bool expectNaN =
                std::find(tc.nanIndices.begin(), tc.nanIndices.end(), i) != tc.nanIndices.end();
            EXPECT_EQ(std::isnan(values[i]), expectNaN) << "value " << i;
        }
        EXPECT_FALSE(StateValues(s) == s) << "a state lacking a part never equals values";
        // Here the values are complete and only the state lacks a part, so the mismatch must be
        // found without a NaN on the values side.
        EXPECT_FALSE(StateValues(fullState()) == s);
    }
}

TEST(StateValuesTest, EqualityToleratesSinglePrecisionEpsilon)
{
    StateValues a(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    StateValues b = a;
    // Floats just above 1 are about 1.19e-7 apart, so adding 1e-7 lands on the next float, one
    // epsilon away, while 1e-6 lands eight steps away.
    b.height = 1.0f + 1e-7f;
    EXPECT_TRUE(a == b);
    b.height = 1.0f + 1e-6f;
    EXPECT_FALSE(a == b);

    StateValues withNaN = a;
    withNaN.heading = std::nanf("");
    StateValues otherNaN = withNaN;
    EXPECT_FALSE(withNaN == otherNaN);
    // Two default-built objects are expected to differ as well, so == cannot serve as a test for
    // default values.
    EXPECT_FALSE(StateValues() == StateValues());
}

TEST(StateValuesTest, ValuesComparedWithAStateIgnoreCovariances)
{
    State s = fullState();
    StateValues v(s);
    s.position->covariance *= 10.0f;
    s.heading->covariance = 3.0f;
    EXPECT_TRUE(v == s);
    // Velocity x goes from 4 to about 4.001, far beyond the tolerance, which shows that the means
    // still count.
    s.velocity->mean.x() += 1e-3f;
    EXPECT_FALSE(v == s);
}

TEST(StateTest, CopiesAreMemberwise)
{
    State target = fullState();
    State source;
    source.heading = State::Gaussian1(2, 0);
    // Assignment must clear the parts that source lacks instead of keeping the ones target already
    // had.
    target = source;
    EXPECT_FALSE(target.position);
    EXPECT_FALSE(target.dimensions);
    // Ends the test if the heading is absent, since the next line dereferences it.
    ASSERT_TRUE(target.heading);
    EXPECT_EQ(target.heading->mean, 2.0f);
}

} // namespace
