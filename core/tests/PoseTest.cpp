/*
 * Checks Pose and the free functions that convert between yaw-pitch-roll angles, quaternions and
 * 4x4 transforms. Angles travel as a vector in the order yaw, pitch, roll and have two forms: the
 * extrinsic one must equal the matrix product rx * ry * rz, the intrinsic one rz * ry * rx.
 * Parametrised round trips cover general angles, and separate tests cover a pitch of a quarter
 * turn, where yaw and roll can no longer be told apart. The rest deals with inverses, Eigen's
 * Affine3f, value copies and a yaw function looked up by name at run time.
 */
#include "core/Pose.h"

#include <cmath>
#include <dlfcn.h>
#include <ostream>
#include <vector>

#include "Angles.h"
#include <gtest/gtest.h>

using korvanta::Pose;

namespace {

using korvanta::test::PI_F;

::testing::AssertionResult matricesNear(const Eigen::MatrixXf& a, const Eigen::MatrixXf& b,
                                        float tolerance)
{
    // Sizes are compared first, because Eigen asserts when matrices of different sizes are
    // subtracted. The tolerance is absolute and bounds the largest element difference, so 0
    // demands equal values.
    if (a.rows() == b.rows() && a.cols() == b.cols() &&
        (a - b).cwiseAbs().maxCoeff() <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\n" << a << "\n  differs from\n" << b;
}

// Rotations are compared as matrices because q and -q are the same rotation with different
// coefficients.
Eigen::Matrix3f rotationOf(const Eigen::Quaternionf& q) { return q.toRotationMatrix(); }

TEST(PoseTest, DefaultPoseIsTheIdentity)
{
    const Pose pose;
    EXPECT_TRUE(pose.toTransform().isIdentity());
    EXPECT_TRUE(pose.toInverseTransform().isIdentity());
    EXPECT_EQ(pose.stamp(), 0);
}

TEST(PoseTest, OrientationFromFourFloatsTakesWFirst)
{
    Pose pose;
    pose.setOrientation(1.0f, 0.0f, 0.0f, 0.0f);
    // Eigen's coeffs() lists x, y, z, w, so the w passed first appears last.
    EXPECT_EQ(pose.orientation().coeffs(), Eigen::Vector4f(0, 0, 0, 1));
    pose.setOrientation(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(pose.orientation().x(), 1.0f);
    EXPECT_EQ(pose.orientation().w(), 0.0f);
}

TEST(PoseTest, SingleAngleGivesTheSameQuaternionInBothForms)
{
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn needs PI_F / 4;
    // both values are about 0.7071.
    const float s = std::sin(PI_F / 4);
    const float c = std::cos(PI_F / 4);
    struct Case
    {
        Eigen::Vector3f ypr;
        Eigen::Vector4f xyzw;
    };
    // With a single non-zero angle the order of the rotations does not matter, so both forms must
    // agree. The rows also fix the axes: yaw turns about z, pitch about y, roll about x.
    const std::vector<Case> cases = {
        {{PI_F / 2, 0, 0}, {0, 0, s, c}},
        {{0, PI_F / 2, 0}, {0, s, 0, c}},
        {{0, 0, PI_F / 2}, {s, 0, 0, c}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.ypr.transpose());
        EXPECT_TRUE(matricesNear(korvanta::rotationExtrinsicYPRToQuaternion(tc.ypr).coeffs(),
                                 tc.xyzw, 1e-6f));
        EXPECT_TRUE(matricesNear(korvanta::rotationIntrinsicYPRToQuaternion(tc.ypr).coeffs(),
                                 tc.xyzw, 1e-6f));
    }
}

TEST(PoseTest, QuaternionsMatchTheRotationMatrixTables)
{
    const Eigen::Vector3f ypr(0.3f, 0.2f, 0.1f);
    const Eigen::Quaternionf extrinsic = korvanta::rotationExtrinsicYPRToQuaternion(ypr);
    const Eigen::Quaternionf intrinsic = korvanta::rotationIntrinsicYPRToQuaternion(ypr);
    // Guards the test's own input: if both forms gave the same rotation for these angles, mixing
    // them up would pass unnoticed.
    EXPECT_FALSE(extrinsic.isApprox(intrinsic, 1e-3f));

    // The reference matrices come from Eigen's axis rotations, independent of the functions under
    // test.
    const Eigen::Matrix3f rz =
        Eigen::AngleAxisf(ypr[0], Eigen::Vector3f::UnitZ()).toRotationMatrix();
    const Eigen::Matrix3f ry =
        Eigen::AngleAxisf(ypr[1], Eigen::Vector3f::UnitY()).toRotationMatrix();
    const Eigen::Matrix3f rx =
        Eigen::AngleAxisf(ypr[2], Eigen::Vector3f::UnitX()).toRotationMatrix();
    EXPECT_TRUE(matricesNear(rotationOf(extrinsic), rx * ry * rz, 1e-6f));
    EXPECT_TRUE(matricesNear(rotationOf(intrinsic), rz * ry * rx, 1e-6f));

    const Eigen::Vector3f t(1, -2, 3);
    const Eigen::Matrix4f te = korvanta::toTransformFromExtrinsicYPR(t, ypr);
    const Eigen::Matrix4f ti = korvanta::toTransformFromIntrinsicYPR(t, ypr);
    EXPECT_TRUE(matricesNear(te.block<3, 3>(0, 0), rx * ry * rz, 1e-6f));
    EXPECT_TRUE(matricesNear(ti.block<3, 3>(0, 0), rz * ry * rx, 1e-6f));
    // The translation must arrive unrotated in the last column, and the bottom row must stay 0, 0,
    // 0, 1, both without rounding.
    EXPECT_TRUE(matricesNear(te.col(3), Eigen::Vector4f(1, -2, 3, 1), 0));
    EXPECT_TRUE(matricesNear(te.row(3), Eigen::RowVector4f(0, 0, 0, 1), 0));
    EXPECT_TRUE(matricesNear(korvanta::toInverseTransformFromExtrinsicYPR(t, ypr) * te,
                             Eigen::Matrix4f::Identity(), 1e-6f));
    EXPECT_TRUE(matricesNear(korvanta::toInverseTransformFromIntrinsicYPR(t, ypr) * ti,
                             Eigen::Matrix4f::Identity(), 1e-6f));
}

struct RoundTrip
{
    // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
    // allows there.
    const char* name;
    Eigen::Vector3f ypr;
    float tolerance;
};

// GoogleTest finds this through argument-dependent lookup and then prints the case's name instead
// of the bytes of the struct.
void PrintTo(const RoundTrip& tc, std::ostream* os) { *os << tc.name; }

class RotationRoundTripTest : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(RotationRoundTripTest, AnglesComeBackThroughTheirOwnForm)
{
    // Pitch stays inside a quarter turn, and yaw and roll inside half a turn, so each rotation has
    // a single triple and the angles themselves can be compared.
    const RoundTrip& tc = GetParam();
    const Eigen::Vector3f extrinsic = korvanta::quaternionToRotationExtrinsicYPR(
        korvanta::rotationExtrinsicYPRToQuaternion(tc.ypr));
    const Eigen::Vector3f intrinsic = korvanta::quaternionToRotationIntrinsicYPR(
        korvanta::rotationIntrinsicYPRToQuaternion(tc.ypr));
    EXPECT_TRUE(matricesNear(extrinsic, tc.ypr, tc.tolerance));
    EXPECT_TRUE(matricesNear(intrinsic, tc.ypr, tc.tolerance));

    // The same angles go through Pose as well; one setter takes the vector, the other three
    // separate floats in the same order.
    Pose pose;
    pose.setOrientationFromExtrinsicYPR(tc.ypr);
    EXPECT_TRUE(matricesNear(pose.toRotationExtrinsicYPR(), tc.ypr, tc.tolerance));
    pose.setOrientationFromIntrinsicYPR(tc.ypr[0], tc.ypr[1], tc.ypr[2]);
    EXPECT_TRUE(matricesNear(korvanta::poseToRotationIntrinsicYPR(pose), tc.ypr, tc.tolerance));
}

// Near the gimbal lock the yaw and roll are only as precise as the cosine of
// the pitch allows, hence the wider tolerance there.
INSTANTIATE_TEST_SUITE_P(
    Angles, RotationRoundTripTest,
    ::testing::Values(RoundTrip{"zero", {0, 0, 0}, 1e-6f},
                      RoundTrip{"small", {0.3f, 0.2f, 0.1f}, 1e-5f},
                      RoundTrip{"negative", {-2.5f, -1.2f, -3.0f}, 1e-5f},
                      RoundTrip{"wide", {3.1f, 1.5f, -0.7f}, 1e-4f},
                      RoundTrip{"nearGimbal", {0.5f, PI_F / 2 - 2e-3f, 0.25f}, 1e-3f}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST(PoseTest, PitchOfQuarterTurnReportsYawZeroAndKeepsTheRotation)
{
    // At these pitches yaw and roll turn about the same axis, so only their combination is
    // determined. The extraction reports yaw as 0 and leaves the whole turn to roll, which is why
    // the rotation is compared below and not the original angles.
    for (const float pitch : {PI_F / 2, -PI_F / 2}) {
        for (const auto& yr : {Eigen::Vector2f(0.7f, 0.2f), Eigen::Vector2f(-1.0f, 2.0f)}) {
            const Eigen::Vector3f ypr(yr[0], pitch, yr[1]);
            SCOPED_TRACE(ypr.transpose());
            const Eigen::Quaternionf q = korvanta::rotationExtrinsicYPRToQuaternion(ypr);
            const Eigen::Vector3f back = korvanta::quaternionToRotationExtrinsicYPR(q);
            // Exactly zero, since the yaw is set here and not computed.
            EXPECT_EQ(back[0], 0.0f);
            EXPECT_NEAR(back[1], pitch, 1e-3f);
            EXPECT_TRUE(matricesNear(rotationOf(korvanta::rotationExtrinsicYPRToQuaternion(back)),
                                     rotationOf(q), 1e-5f));
        }
    }
}

TEST(PoseTest, YawIsDroppedOnlyAtOrBelowTheAmbiguityLimit)
{
    EXPECT_EQ(Pose::ROTATION_AMBIGUITY_LIMIT, 1e-4f);
    // The cosine of the pitch is what the extraction compares with the limit.
    struct Case
    {
        float cosPitch;
        bool yawKept;
    };
    // The cases stay at least a factor of two away from the limit of 1e-4, because float rounding
    // would make the outcome at the limit itself unpredictable.
    for (const Case tc :
         {Case{4e-4f, true}, Case{2e-4f, true}, Case{5e-5f, false}, Case{0.0f, false}}) {
        SCOPED_TRACE(tc.cosPitch);
        // acos turns the wanted cosine into a pitch just short of a quarter turn: 2e-4 gives an
        // angle about 2e-4 below PI_F / 2.
        const Eigen::Vector3f ypr(0.5f, std::acos(tc.cosPitch), 0.25f);
        const Eigen::Quaternionf q = korvanta::rotationExtrinsicYPRToQuaternion(ypr);
        const Eigen::Vector3f back = korvanta::quaternionToRotationExtrinsicYPR(q);
        if (tc.yawKept) {
            // Rounding errors are magnified by the small cosine: an error of 1e-7 divided by 2e-4
            // is already 5e-4.
            EXPECT_NEAR(back[0], 0.5f, 5e-3f);
            EXPECT_NEAR(back[2], 0.25f, 5e-3f);
        } else {
            EXPECT_EQ(back[0], 0.0f);
            // Near a pitch of plus a quarter turn the dropped yaw is added to the roll: 0.25 + 0.5
            // = 0.75.
            EXPECT_NEAR(back[2], 0.75f, 1e-3f);
        }
    }
}

TEST(PoseTest, InversePoseComposesToIdentityAndKeepsTheStamp)
{
    Pose pose(Eigen::Vector3f(1, 2, 3),
              korvanta::rotationExtrinsicYPRToQuaternion(Eigen::Vector3f(0.4f, -0.3f, 1.2f)), 42);
    const Pose inverse = pose.toInversePose();
    // Only the geometry is inverted; the stamp is carried over.
    EXPECT_EQ(inverse.stamp(), 42);
    EXPECT_TRUE(matricesNear(pose.toTransform() * inverse.toTransform(),
                             Eigen::Matrix4f::Identity(), 1e-5f));
    // The direct inverse matrix and the matrix of the inverse pose are reached by different calls
    // and must agree.
    EXPECT_TRUE(matricesNear(pose.toInverseTransform(), inverse.toTransform(), 1e-5f));
    EXPECT_TRUE(
        matricesNear(korvanta::poseToInverseTransform(pose) * korvanta::poseToTransform(pose),
                     Eigen::Matrix4f::Identity(), 1e-5f));
}

TEST(PoseTest, AffineConversionsKeepPositionAndRotation)
{
    const Eigen::Quaternionf q =
        korvanta::rotationIntrinsicYPRToQuaternion(Eigen::Vector3f(-0.8f, 0.1f, 0.6f));
    const Pose pose(Eigen::Vector3f(-4, 5, 0.5f), q, 7);
    const Eigen::Affine3f affine = korvanta::poseToAffine3f(pose);
    // The affine must hold the same floats as toTransform, hence tolerance 0. The way back turns
    // the matrix into a quaternion again, so the rotation is allowed 1e-6 there.
    EXPECT_TRUE(matricesNear(affine.matrix(), pose.toTransform(), 0));

    // An affine carries no stamp, so it is passed separately; 9 differs from the source's 7 to
    // show which one arrives.
    const Pose back(affine, 9);
    EXPECT_EQ(back.stamp(), 9);
    EXPECT_TRUE(matricesNear(back.position(), pose.position(), 0));
    EXPECT_TRUE(matricesNear(back.toTransform(), pose.toTransform(), 1e-6f));

    Pose copy;
    copy = back;
    // The Ref accessors write straight into the pose. That back keeps its stamp of 9 shows that
    // the assignment copied the values.
    copy.stampRef() = 3;
    copy.positionRef().x() = 1;
    EXPECT_EQ(copy.stamp(), 3);
    EXPECT_EQ(back.stamp(), 9);
    copy.reset();
    EXPECT_TRUE(copy.toTransform().isIdentity());
    EXPECT_EQ(copy.stamp(), 0);
}

TEST(PoseTest, YawFunctionIsExportedUnderItsPlainName)
{
    using YawFunction = float (*)(float, float, float, float);
    // dlsym compares the exact symbol name, so the lookup succeeds only if the function has C
    // linkage and is visible to the dynamic linker; a mangled or hidden symbol gives null.
    auto yaw = reinterpret_cast<YawFunction>(dlsym(RTLD_DEFAULT, "getYawFromQuaternion"));
    ASSERT_NE(yaw, nullptr);
    const Eigen::Quaternionf q =
        korvanta::rotationExtrinsicYPRToQuaternion(Eigen::Vector3f(1.1f, 0.2f, -0.4f));
    // The arguments go x, y, z, w here, whereas Pose::setOrientation takes w first.
    EXPECT_NEAR(yaw(q.x(), q.y(), q.z(), q.w()), 1.1f, 1e-5f);
    EXPECT_EQ(getYawFromQuaternion(q.x(), q.y(), q.z(), q.w()),
              korvanta::quaternionToRotationExtrinsicYPR(q)[0]);
}

} // namespace
