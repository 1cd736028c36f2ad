/*
 * Exercises a graph of named frames whose edges carry either one static pose or a series of timed
 * poses. Tests build edges with setTransform and read them back with getTransform, which composes
 * the poses along the path between two frames and inverts edges walked backwards. Two
 * parameterised suites cover lookup by time along a chain and loads that fail part-way. Other
 * tests cover how the graph stays a tree when edges are added or frames removed, and how it is
 * written to a settings tree and restored. Output poses are often filled with odd values first, so
 * that a reset or an untouched result can be told apart.
 */
#include "core/TransformGraph.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include "settings_manager/SettingsManager.h"

namespace {

using korvanta::Pose;
using korvanta::SettingsManager;
using korvanta::TransformManager;
using Result = TransformManager::TransformManagerResult;
using Method = TransformManager::InterpolationMethod;

const float HALF_PI = 1.5707963f;

// Only yaw is set; pitch and roll stay zero. The stamp belongs to the pose itself and is separate
// from the time passed to setTransform, so a pose with stamp 0 can still be stored under key 100.
Pose makePose(float x, float y, float z, float yaw, std::int64_t stamp = 0)
{
    Pose pose;
    pose.setPosition(x, y, z);
    pose.setOrientationFromExtrinsicYPR(yaw, 0.0f, 0.0f);
    pose.setStamp(stamp);
    return pose;
}

::testing::AssertionResult transformNear(const Eigen::Matrix4f& actual,
                                         const Eigen::Matrix4f& expected, float tolerance = 1e-4f)
{
    // Compares the largest absolute difference of any matrix element, so one tolerance covers both
    // the rotation entries and the translation.
    if ((actual - expected).cwiseAbs().maxCoeff() <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\nactual:\n" << actual << "\nexpected:\n" << expected;
}

::testing::AssertionResult isDefaultPose(const Pose& pose)
{
    // The checks are exact on purpose: a reset pose has to hold precisely these values. Comparing
    // coefficients also rejects the negated identity quaternion, although it describes the same
    // rotation.
    if (pose.position().isZero(0.0f) &&
        pose.orientation().coeffs() == Eigen::Quaternionf::Identity().coeffs() &&
        pose.stamp() == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pose at " << pose.position().transpose() << " stamp " << pose.stamp();
}

// Index 0 is yaw, matching the yaw, pitch, roll order that makePose passes in.
float yawOf(const Pose& pose) { return pose.toRotationExtrinsicYPR()[0]; }

TEST(TransformManagerTest, LookupsOnMissingFramesAndSelf)
{
    TransformManager manager;
    Pose out = makePose(1, 2, 3, 0.5f, 77);
    // A lookup from a frame to itself succeeds even in an empty manager that has never seen the
    // name. The output must become the default pose, which the odd values filled in above make
    // visible.
    EXPECT_EQ(manager.getTransform(L"A", L"A", out), Result::Success);
    EXPECT_TRUE(isDefaultPose(out));
    // Two different names in an empty manager give NoFrames. Once some frame exists, an unknown
    // name gives NotFound instead, as the next lookup of the same pair shows.
    EXPECT_EQ(manager.getTransform(L"A", L"B", out), Result::NoFrames);

    manager.setTransform(L"A", L"C", makePose(1, 0, 0, 0), 0);
    out = makePose(1, 2, 3, 0.5f, 77);
    EXPECT_EQ(manager.getTransform(L"A", L"B", out), Result::NotFound);
    EXPECT_TRUE(isDefaultPose(out));

    // D and E form a second tree. Both ends of the next lookup are known frames, so NotFound here
    // means that no path links them, not that a name is missing.
    manager.setTransform(L"D", L"E", makePose(1, 0, 0, 0), 0);
    EXPECT_EQ(manager.getTransform(L"A", L"E", out), Result::NotFound)
        << "separate trees are not joined";
    EXPECT_FALSE(manager.indirectConnectionExists(L"A", L"E"));
}

TEST(TransformManagerTest, ChainComposesAndInverts)
{
    TransformManager manager;
    // The two poses do not commute: q turns about z by 0.3, which would rotate the sideways offset
    // (1, 2) of p. Swapping the factors in the expected product would therefore give another
    // matrix and fail the comparison.
    const Pose p = makePose(1, 2, 0, HALF_PI);
    const Pose q = makePose(0, 0, 3, 0.3f);
    manager.setTransform(L"A", L"B", p, 0);
    manager.setTransform(L"B", L"C", q, 0);

    Pose out;
    ASSERT_EQ(manager.getTransform(L"A", L"B", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), p.toTransform()));
    ASSERT_EQ(manager.getTransform(L"B", L"A", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), p.toInverseTransform()));
    ASSERT_EQ(manager.getTransform(L"A", L"C", out), Result::Success);
    // Each further edge multiplies from the left: the transform from A to C is that of B to C
    // times that of A to B. The way back is the inverse of the whole product.
    EXPECT_TRUE(transformNear(out.toTransform(), q.toTransform() * p.toTransform()));
    ASSERT_EQ(manager.getTransform(L"C", L"A", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), (q.toTransform() * p.toTransform()).inverse()));

    // Frames come back in the order in which setTransform first named them, not sorted, and other
    // tests rely on this too.
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    // Indirect means that a path exists but no single edge joins the pair. A frame paired with
    // itself counts as indirectly connected.
    EXPECT_TRUE(manager.indirectConnectionExists(L"A", L"C"));
    EXPECT_FALSE(manager.indirectConnectionExists(L"A", L"B"))
        << "a direct connection is not indirect";
    EXPECT_TRUE(manager.indirectConnectionExists(L"A", L"A"));
}

TEST(TransformManagerTest, RefusesSecondChainAndSelfConnections)
{
    TransformManager manager;
    const Pose p = makePose(1, 0, 0, 0);
    const Pose q = makePose(0, 1, 0, 0);
    manager.setTransform(L"A", L"B", p, 0);
    manager.setTransform(L"B", L"C", q, 0);

    // A and C are already joined through B, so a direct edge would close a loop and leave two
    // competing answers for one pair. The call must change nothing, and the lookups below still
    // have to return the first poses.
    manager.setTransform(L"A", L"C", makePose(9, 9, 9, 1.0f), 0);
    manager.setTransform(L"A", L"A", makePose(9, 9, 9, 1.0f), 0);
    // A self-connection on an unknown name must not register that name either, which is why N is
    // missing from the frame list below.
    manager.setTransform(L"N", L"N", makePose(9, 9, 9, 1.0f), 0);

    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    Pose out;
    ASSERT_EQ(manager.getTransform(L"A", L"C", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), q.toTransform() * p.toTransform()));
    ASSERT_EQ(manager.getTransform(L"A", L"B", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), p.toTransform()));
}

// A -> B carries timed poses; B -> C is static. Every lookup from A to C goes
// through the timed series, so the table covers the per-edge lookup along a chain.
struct InterpolationCase
{
    // Becomes part of the test name through the generator at the end of the suite, so it has to be
    // unique and made of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Pairs of storage key and pose, added in this order. Lookups go by the key and not by the
    // stamp inside the pose.
    std::vector<std::pair<std::int64_t, Pose>> series;
    std::int64_t time;
    Method method;
    Result expected;
    // Expected pose of A -> B when the lookup succeeds.
    Eigen::Vector3f position;
    float yaw;
    // Expected stamp of the result. It is not always the requested time: with MostRecent a query
    // at 50 yields 200, the key of the last pose, while a query at 250 yields 250.
    std::int64_t stamp;
};

class TransformInterpolationTest : public ::testing::TestWithParam<InterpolationCase>
{
};

TEST_P(TransformInterpolationTest, LooksUpAlongChain)
{
    const InterpolationCase& c = GetParam();
    TransformManager manager;
    // Repeated calls for the same direct pair add poses to that edge's series. This differs from a
    // second path between two connected frames, which is refused.
    for (const auto& [time, pose] : c.series) {
        manager.setTransform(L"A", L"B", pose, time);
    }
    // A single pose stored at time 0 is static and answers for any requested time, so this edge
    // never limits the lookup. It shifts by 5 along z without turning, which leaves the yaw of A
    // to B readable in the result.
    const Pose stage = makePose(0, 0, 5, 0);
    manager.setTransform(L"B", L"C", stage, 0);

    // The odd position, yaw and stamp prove that a failed lookup resets the output instead of
    // leaving the caller's old pose in it.
    Pose out = makePose(7, 7, 7, 1.0f, 99);
    const Result result = manager.getTransform(L"A", L"C", c.time, c.method, out);
    ASSERT_EQ(result, c.expected);
    if (c.expected != Result::Success) {
        EXPECT_TRUE(isDefaultPose(out));
        // The position, yaw and stamp of a failing case are placeholders and are not read, because
        // the test leaves before using them.
        return;
    }
    // The stamp 0 given here has no effect on the check, since the matrices carry no time. The
    // stamp of the result is compared on its own below.
    const Pose expectedAB(
        c.position, korvanta::rotationExtrinsicYPRToQuaternion(Eigen::Vector3f(c.yaw, 0, 0)), 0);
    EXPECT_TRUE(transformNear(out.toTransform(), stage.toTransform() * expectedAB.toTransform()));
    // Yaw can be compared directly because no case passes half a turn. The largest is 1.5 *
    // HALF_PI, or 135 degrees, so the angle does not wrap.
    EXPECT_NEAR(yawOf(out), c.yaw, 1e-5f);
    EXPECT_EQ(out.stamp(), c.stamp);
}

// The result follows the fraction (time - 100) / 100. At 125 it is 0.25, giving (2.5, 5) and a
// quarter of HALF_PI; at 150 it is 0.5, giving (5, 10). At 250 it is 1.5, which continues the line
// to (15, 30) and 1.5 * HALF_PI.
const std::vector<std::pair<std::int64_t, Pose>> TWO_POSES = {{100, makePose(0, 0, 0, 0)},
                                                              {200, makePose(10, 20, 0, HALF_PI)}};
// Key 0 makes this pose static, while its own stamp is 5. A query at -5 is expected to report
// stamp 5 and one at 1'000'000 to report 1'000'000, so the later of the two is returned.
const std::vector<std::pair<std::int64_t, Pose>> STATIC_POSE = {{0, makePose(3, 0, 0, 0.2f, 5)}};
// One pose under a non-zero key is not static. It answers at exactly 100 or with MostRecent, but
// it cannot be extrapolated, as a direction of motion needs two poses.
const std::vector<std::pair<std::int64_t, Pose>> SINGLE_TIMED_POSE = {
    {100, makePose(3, 0, 0, 0.2f)}};

// Epoch stamps in nanoseconds: float arithmetic would put these a minute off.
const std::int64_t EPOCH_NS = 1'700'000'000'000'000'000;
// The keys are one second apart. Half a second after the first the fraction is 0.5 and x is 5; at
// 1.25 seconds x is 12.5.
const std::vector<std::pair<std::int64_t, Pose>> EPOCH_POSES = {
    {EPOCH_NS, makePose(0, 0, 0, 0)}, {EPOCH_NS + 1'000'000'000, makePose(10, 0, 0, 0)}};
// Keys further apart than the 64-bit range reaches: their difference must not overflow.
const std::int64_t FAR_NS = 6'000'000'000'000'000'000;
// The keys lie 1.2e19 apart, while a signed 64-bit integer ends near 9.22e18. Time 0 is exactly
// halfway, so x is 5. One second past the last key adds a fraction of about 8e-11, far too small
// to move x visibly from 10.
const std::vector<std::pair<std::int64_t, Pose>> FAR_APART_POSES = {
    {-FAR_NS, makePose(0, 0, 0, 0)}, {FAR_NS, makePose(10, 0, 0, 0)}};

// Extrapolation reaches only forward: 50 lies before the first key and is out of range for it as
// well as for Interpolated. It is also limited in distance. A query 20 seconds past the last key
// must fail, while FarApartExtrapolated, one second past its last key, must succeed. An exact hit
// on a key succeeds with either method, even at the ends of the series. MostRecent ignores the
// range and returns the last pose, also for a query that comes before all keys.
INSTANTIATE_TEST_SUITE_P(Cases, TransformInterpolationTest,
                         ::testing::Values(InterpolationCase{"BeforeInterpolated",
                                                             TWO_POSES,
                                                             50,
                                                             Method::Interpolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"BeforeExtrapolated",
                                                             TWO_POSES,
                                                             50,
                                                             Method::Extrapolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"BeforeMostRecent",
                                                             TWO_POSES,
                                                             50,
                                                             Method::MostRecent,
                                                             Result::Success,
                                                             {10, 20, 0},
                                                             HALF_PI,
                                                             200},
                                           InterpolationCase{"ExactFirstKey",
                                                             TWO_POSES,
                                                             100,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {0, 0, 0},
                                                             0,
                                                             100},
                                           InterpolationCase{"ExactLastKey",
                                                             TWO_POSES,
                                                             200,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {10, 20, 0},
                                                             HALF_PI,
                                                             200},
                                           InterpolationCase{"BetweenInterpolated",
                                                             TWO_POSES,
                                                             150,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {5, 10, 0},
                                                             HALF_PI / 2,
                                                             150},
                                           InterpolationCase{"QuarterExtrapolated",
                                                             TWO_POSES,
                                                             125,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {2.5f, 5, 0},
                                                             HALF_PI / 4,
                                                             125},
                                           InterpolationCase{"AfterInterpolated",
                                                             TWO_POSES,
                                                             250,
                                                             Method::Interpolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"AfterExtrapolated",
                                                             TWO_POSES,
                                                             250,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {15, 30, 0},
                                                             HALF_PI * 1.5f,
                                                             250},
                                           InterpolationCase{"AfterMostRecent",
                                                             TWO_POSES,
                                                             250,
                                                             Method::MostRecent,
                                                             Result::Success,
                                                             {10, 20, 0},
                                                             HALF_PI,
                                                             250},
                                           InterpolationCase{"FarAfterExtrapolated",
                                                             TWO_POSES,
                                                             200 + 20'000'000'000,
                                                             Method::Extrapolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"StaticEarly",
                                                             STATIC_POSE,
                                                             -5,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {3, 0, 0},
                                                             0.2f,
                                                             5},
                                           InterpolationCase{"StaticLate",
                                                             STATIC_POSE,
                                                             1'000'000,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {3, 0, 0},
                                                             0.2f,
                                                             1'000'000},
                                           InterpolationCase{"SingleTimedAtKey",
                                                             SINGLE_TIMED_POSE,
                                                             100,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {3, 0, 0},
                                                             0.2f,
                                                             100},
                                           InterpolationCase{"SingleTimedBefore",
                                                             SINGLE_TIMED_POSE,
                                                             50,
                                                             Method::Extrapolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"SingleTimedAfterExtrapolated",
                                                             SINGLE_TIMED_POSE,
                                                             150,
                                                             Method::Extrapolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"SingleTimedAfterInterpolated",
                                                             SINGLE_TIMED_POSE,
                                                             150,
                                                             Method::Interpolated,
                                                             Result::OutOfRange,
                                                             {},
                                                             0,
                                                             0},
                                           InterpolationCase{"SingleTimedMostRecent",
                                                             SINGLE_TIMED_POSE,
                                                             150,
                                                             Method::MostRecent,
                                                             Result::Success,
                                                             {3, 0, 0},
                                                             0.2f,
                                                             150},
                                           InterpolationCase{"EpochNanosecondsInterpolated",
                                                             EPOCH_POSES,
                                                             EPOCH_NS + 500'000'000,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {5, 0, 0},
                                                             0,
                                                             EPOCH_NS + 500'000'000},
                                           InterpolationCase{"EpochNanosecondsExtrapolated",
                                                             EPOCH_POSES,
                                                             EPOCH_NS + 1'250'000'000,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {12.5f, 0, 0},
                                                             0,
                                                             EPOCH_NS + 1'250'000'000},
                                           InterpolationCase{"FarApartInterpolated",
                                                             FAR_APART_POSES,
                                                             0,
                                                             Method::Interpolated,
                                                             Result::Success,
                                                             {5, 0, 0},
                                                             0,
                                                             0},
                                           InterpolationCase{"FarApartExtrapolated",
                                                             FAR_APART_POSES,
                                                             FAR_NS + 1'000'000'000,
                                                             Method::Extrapolated,
                                                             Result::Success,
                                                             {10, 0, 0},
                                                             0,
                                                             FAR_NS + 1'000'000'000}),
                         [](const ::testing::TestParamInfo<InterpolationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TransformManagerTest, PrunesOldPosesButKeepsTwo)
{
    TransformManager manager;
    // The first three poses are each more than 10 seconds older than the last, so age alone would
    // remove them all. The one at 3 has to survive because a series keeps at least two poses. The
    // remainder by 100 gives x values of 1, 2, 3 and 10, which identify each pose in the checks.
    for (const std::int64_t time : {1LL, 2LL, 3LL, 10'000'000'010LL}) {
        manager.setTransform(L"A", L"B", makePose(static_cast<float>(time % 100), 0, 0, 0), time);
    }
    Pose out;
    // With the poses at 1 and 2 gone, the series starts at 3, so time 2 lies before its first key
    // and cannot be extrapolated.
    EXPECT_EQ(manager.getTransform(L"A", L"B", 2, Method::Extrapolated, out), Result::OutOfRange)
        << "pose at 2 pruned";
    // Looking up the opposite direction must see the same shortened range, otherwise the two
    // directions would disagree about which times they can answer.
    EXPECT_EQ(manager.getTransform(L"B", L"A", 2, Method::Extrapolated, out), Result::OutOfRange)
        << "the inverse series is pruned too";
    ASSERT_EQ(manager.getTransform(L"A", L"B", 3, Method::Interpolated, out), Result::Success);
    EXPECT_FLOAT_EQ(out.position().x(), 3.0f);
    // Without a time the lookup returns the newest pose and reports its key as the stamp.
    ASSERT_EQ(manager.getTransform(L"A", L"B", out), Result::Success);
    EXPECT_FLOAT_EQ(out.position().x(), 10.0f);
    EXPECT_EQ(out.stamp(), 10'000'000'010LL);
}

TEST(TransformManagerTest, RemoveFrameRejoinsNeighboursStatically)
{
    TransformManager manager;
    const Pose p = makePose(1, 2, 0, 0.4f);
    const Pose q = makePose(0, 0, 3, -0.7f);
    manager.setTransform(L"A", L"B", p, 0);
    manager.setTransform(L"B", L"C", q, 0);
    // A timed connection elsewhere keeps its whole series.
    manager.setTransform(L"C", L"D", makePose(0, 0, 0, 0), 100);
    manager.setTransform(L"C", L"D", makePose(10, 0, 0, 0), 200);
    manager.setOrigin(L"B", "origin of B", p);

    Pose before;
    // Taken before the removal, since the path through B is about to go. The new edge from A to C
    // has to reproduce this product.
    ASSERT_EQ(manager.getTransform(L"A", L"C", before), Result::Success);

    EXPECT_EQ(manager.removeFrame(L"B"), Result::Success);
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"C", L"D"}));
    Pose out;
    ASSERT_EQ(manager.getTransform(L"A", L"C", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), before.toTransform()));
    EXPECT_FALSE(manager.indirectConnectionExists(L"A", L"C")) << "now a direct connection";
    // Halfway between keys 100 and 200, x is 5. This shows that removing B did not reduce the C to
    // D series to a single pose.
    ASSERT_EQ(manager.getTransform(L"C", L"D", 150, Method::Interpolated, out), Result::Success);
    EXPECT_FLOAT_EQ(out.position().x(), 5.0f);

    std::string text;
    EXPECT_TRUE(manager.getOrigin(L"B", text, out)) << "origins are independent of frames";
    // Removing the same frame twice reports NotFound and leaves the other frames as they are.
    EXPECT_EQ(manager.removeFrame(L"B"), Result::NotFound);
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"C", L"D"}));
}

TEST(TransformManagerTest, RemoveHubJoinsLaterNeighboursToFirst)
{
    TransformManager manager;
    const Pose a = makePose(1, 0, 0, 0.1f);
    const Pose b = makePose(0, 2, 0, 0.2f);
    const Pose c = makePose(0, 0, 3, 0.3f);
    manager.setTransform(L"A", L"Hub", a, 0);
    manager.setTransform(L"Hub", L"B", b, 0);
    // This edge is given towards the hub, unlike the one to B, so joining C to A has to take the
    // stored direction into account.
    manager.setTransform(L"C", L"Hub", c, 0);
    Pose aToB;
    Pose aToC;
    ASSERT_EQ(manager.getTransform(L"A", L"B", aToB), Result::Success);
    ASSERT_EQ(manager.getTransform(L"A", L"C", aToC), Result::Success);

    // A was connected to the hub first, so B and C are each joined to A. Linking the neighbours
    // all to one another would create a loop; with this star the graph stays a tree.
    ASSERT_EQ(manager.removeFrame(L"Hub"), Result::Success);
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    Pose out;
    ASSERT_EQ(manager.getTransform(L"A", L"B", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), aToB.toTransform()));
    EXPECT_FALSE(manager.indirectConnectionExists(L"A", L"B"));
    ASSERT_EQ(manager.getTransform(L"A", L"C", out), Result::Success);
    EXPECT_TRUE(transformNear(out.toTransform(), aToC.toTransform()));
    EXPECT_FALSE(manager.indirectConnectionExists(L"A", L"C"));
    // B and C now reach each other only by way of A, so their connection is indirect.
    EXPECT_TRUE(manager.indirectConnectionExists(L"B", L"C"));
}

TEST(TransformManagerTest, RenamesFramesAndKeepsOrigins)
{
    TransformManager manager;
    EXPECT_EQ(manager.updateFrameName(L"A", L"Z"), Result::NotFound);
    manager.setTransform(L"A", L"B", makePose(1, 0, 0, 0), 0);
    EXPECT_EQ(manager.updateFrameName(L"A", L"Z"), Result::Success);
    // The new name takes the old one's place in the order, and the edge stays attached to it.
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"Z", L"B"}));
    EXPECT_FALSE(manager.hasFrame(L"A"));
    EXPECT_TRUE(manager.hasFrame(L"Z"));
    Pose out;
    ASSERT_EQ(manager.getTransform(L"Z", L"B", out), Result::Success);
    EXPECT_FLOAT_EQ(out.position().x(), 1.0f);

    std::string text = "untouched";
    Pose pose = makePose(4, 4, 4, 0);
    // A failed getOrigin leaves both outputs as they were, unlike getTransform, which resets its
    // pose when it fails.
    EXPECT_FALSE(manager.getOrigin(L"Nowhere", text, pose));
    EXPECT_EQ(text, "untouched");
    EXPECT_FLOAT_EQ(pose.position().x(), 4.0f);
    // An origin may be set for a name that is not a frame. Setting it again replaces text and pose
    // together, including the stamp.
    manager.setOrigin(L"Nowhere", "first", makePose(1, 1, 1, 0, 11));
    manager.setOrigin(L"Nowhere", "second", makePose(2, 2, 2, 0, 22));
    ASSERT_TRUE(manager.getOrigin(L"Nowhere", text, pose));
    EXPECT_EQ(text, "second");
    EXPECT_FLOAT_EQ(pose.position().x(), 2.0f);
    EXPECT_EQ(pose.stamp(), 22);
}

TEST(TransformManagerSettingsTest, StoreAndLoadRoundTrip)
{
    TransformManager manager;
    const Pose p = makePose(1, 2, 3, 0.5f);
    const Pose q = makePose(-1, 0, 2, -1.2f);
    manager.setTransform(L"A", L"B", p, 0);
    manager.setTransform(L"B", L"C\u00e9", q, 0);

    SettingsManager settings;
    // Moves the cursor below the root to show that transforms are stored relative to the caller's
    // position and that storing puts the cursor back.
    settings.pathPush("Pipeline");
    ASSERT_EQ(manager.storeTransforms(settings, false), Result::Success);
    EXPECT_EQ(settings.path(), "Settings.Pipeline");

    // Works on a copy so that moving the reader's cursor leaves the one in settings alone, which
    // is checked again after loading.
    SettingsManager reader(settings);
    reader.pathPush("Transforms");
    ASSERT_EQ(reader.getChildCount("Transform"), 2);
    const std::vector<std::pair<std::string, std::string>> names = {{"B", "A"}, {"C\xc3\xa9", "B"}};
    for (int i = 0; i < 2; ++i) {
        reader.pathPush("Transform", i, nullptr);
        EXPECT_EQ(reader.get<std::string>("fromFrameName"), names[i].first);
        EXPECT_EQ(reader.get<std::string>("toFrameName"), names[i].second);
        EXPECT_EQ(reader.get<std::string>("orientationMethod"), "quaternion");
        // Steps back to the list so that the next index is again counted from there.
        reader.pathPop();
    }

    TransformManager loaded;
    // Existing content that loading must replace. Neither these frames nor the origin may remain
    // afterwards.
    loaded.setTransform(L"Old", L"Frames", makePose(0, 0, 0, 0), 0);
    loaded.setOrigin(L"Old", "gone after loading", Pose());
    ASSERT_EQ(loaded.loadTransforms(settings), Result::Success);
    EXPECT_EQ(settings.path(), "Settings.Pipeline") << "the caller's cursor stays";
    // B comes first because the frames are registered in the order of the stored names, from
    // before to. The order therefore differs from that of the original manager, although the
    // transforms agree.
    EXPECT_EQ(loaded.getFrames(), (std::vector<std::wstring>{L"B", L"A", L"C\u00e9"}));
    std::string text;
    Pose pose;
    EXPECT_FALSE(loaded.getOrigin(L"Old", text, pose));

    Pose original;
    Pose reloaded;
    ASSERT_EQ(manager.getTransform(L"A", L"C\u00e9", original), Result::Success);
    ASSERT_EQ(loaded.getTransform(L"A", L"C\u00e9", reloaded), Result::Success);
    EXPECT_TRUE(transformNear(reloaded.toTransform(), original.toTransform()));
    ASSERT_EQ(loaded.getTransform(L"A", L"B", 12345, Method::Interpolated, reloaded),
              Result::Success)
        << "loaded connections are static";
}

TEST(TransformManagerSettingsTest, StoreWithAndWithoutClear)
{
    TransformManager empty;
    SettingsManager untouched;
    // With nothing to store, the call reports NotFound and must not create an empty node, even
    // when asked to clear.
    EXPECT_EQ(empty.storeTransforms(untouched, true), Result::NotFound);
    EXPECT_FALSE(untouched.exists("Transforms"));

    TransformManager manager;
    manager.setTransform(L"A", L"B", makePose(1, 0, 0, 0), 0);
    manager.setTransform(L"B", L"C", makePose(2, 0, 0, 0), 0);
    SettingsManager settings;
    ASSERT_EQ(manager.storeTransforms(settings, false), Result::Success);
    // C hangs on a single edge, so removing it leaves just A to B and no neighbours to rejoin.
    ASSERT_EQ(manager.removeFrame(L"C"), Result::Success);

    // Without clearing, the one remaining connection overwrites the first entry and the second
    // stays from the earlier store. A later load would then bring C back, so a caller whose graph
    // may have shrunk has to pass true.
    ASSERT_EQ(manager.storeTransforms(settings, false), Result::Success);
    settings.pathPush("Transforms");
    EXPECT_EQ(settings.getChildCount("Transform"), 2) << "the stale second child remains";
    settings.pathPop();

    ASSERT_EQ(manager.storeTransforms(settings, true), Result::Success);
    settings.pathPush("Transforms");
    EXPECT_EQ(settings.getChildCount("Transform"), 1);
    settings.pathPop();
}

TEST(TransformManagerSettingsTest, LoadWithoutTransformsEmptiesAndAddsNothing)
{
    TransformManager manager;
    manager.setTransform(L"A", L"B", makePose(1, 0, 0, 0), 0);
    SettingsManager settings;
    // Settings without stored transforms count as an empty graph, not as an error, so the load
    // succeeds and drops the frames the manager held.
    EXPECT_EQ(manager.loadTransforms(settings), Result::Success);
    EXPECT_TRUE(manager.getFrames().empty());
    EXPECT_FALSE(settings.exists("Transforms"))
        << "reading must not add nodes to the caller's tree";
}

// A load that fails part-way must leave the manager as it was.
struct BrokenLoadCase
{
    const char* name;
    const char* fromName;
    // When false, the to name is deleted from the stored entry.
    bool writeToName;
    // Kept as text so that a case can write something that is not a number.
    const char* positionX;
};

class TransformBrokenLoadTest : public ::testing::TestWithParam<BrokenLoadCase>
{
};

TEST_P(TransformBrokenLoadTest, LeavesManagerUnchanged)
{
    const BrokenLoadCase& c = GetParam();
    SettingsManager settings;
    {
        // Writes two valid connections first. The source goes out of scope afterwards, so only the
        // settings carry the data on.
        TransformManager source;
        source.setTransform(L"X", L"Y", makePose(1, 0, 0, 0), 0);
        source.setTransform(L"Y", L"Z", makePose(1, 0, 0, 0), 0);
        ASSERT_EQ(source.storeTransforms(settings, false), Result::Success);
    }
    // Break the second stored connection.
    settings.pathPush("Transforms");
    // Index 1 is the second entry, written for Y and Z. The first stays valid, so a load that
    // changed the manager while reading would already have added X and Y before it failed.
    settings.pathPush("Transform", 1, nullptr);
    // The intact value here is Z, because the second edge was stored with its names reversed.
    // Cases that pass Z therefore leave this field unchanged.
    settings.set<std::string>("fromFrameName", c.fromName);
    if (!c.writeToName) {
        settings.deleteChild("toFrameName");
    }
    settings.set<std::string>("Position.x", c.positionX);
    // The cursor still points into the second entry. Without the reset the load would look for the
    // transforms there, find none and succeed with an empty graph instead of failing.
    settings.pathResetToRoot();

    TransformManager manager;
    manager.setTransform(L"A", L"B", makePose(1, 0, 0, 0), 0);
    manager.setOrigin(L"A", "kept", Pose());
    // The type of exception is left open, as the three cases fail for different reasons.
    EXPECT_ANY_THROW(manager.loadTransforms(settings));
    // Frames, origins and the edge itself are each checked, since a partly undone load could
    // restore one of them and lose another.
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"B"}));
    std::string text;
    Pose pose;
    EXPECT_TRUE(manager.getOrigin(L"A", text, pose));
    EXPECT_EQ(manager.getTransform(L"A", L"B", pose), Result::Success);
}

// Each case breaks one thing and keeps the rest valid, so a failure points to its cause. The byte
// ff cannot occur in UTF-8, so the third name cannot be converted to a wide string.
INSTANTIATE_TEST_SUITE_P(Cases, TransformBrokenLoadTest,
                         ::testing::Values(BrokenLoadCase{"MissingToName", "Z", false, "1"},
                                           BrokenLoadCase{"BadNumber", "Z", true, "one"},
                                           BrokenLoadCase{"NotUtf8", "Z\xff", true, "1"}),
                         [](const ::testing::TestParamInfo<BrokenLoadCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
