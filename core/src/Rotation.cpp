// Yaw/pitch/roll conversions shared by every component that handles poses.
#include "core/Pose.h"

#include <cmath>

namespace korvanta {
namespace {

struct Trig
{
    float cy, sy, cp, sp, cr, sr;
};

// Indices 0, 1 and 2 are yaw, pitch and roll, in radians.
Trig trigOf(const Eigen::Vector3f& ypr)
{
    return {std::cos(ypr[0]), std::sin(ypr[0]), std::cos(ypr[1]),
            std::sin(ypr[1]), std::cos(ypr[2]), std::sin(ypr[2])};
}

// Rx(roll) * Ry(pitch) * Rz(yaw)
Eigen::Matrix3f extrinsicMatrix(const Trig& t)
{
    // The comma initialiser fills row by row. quaternionToRotationExtrinsicYPR() reads its angles
    // from entries of this layout, so the two must agree.
    Eigen::Matrix3f r;
    r << t.cp * t.cy, -t.cp * t.sy, t.sp, t.cr * t.sy + t.sr * t.sp * t.cy,
        t.cr * t.cy - t.sr * t.sp * t.sy, -t.sr * t.cp, t.sr * t.sy - t.cr * t.sp * t.cy,
        t.sr * t.cy + t.cr * t.sp * t.sy, t.cr * t.cp;
    return r;
}

// Rz(yaw) * Ry(pitch) * Rx(roll)
Eigen::Matrix3f intrinsicMatrix(const Trig& t)
{
    Eigen::Matrix3f r;
    r << t.cp * t.cy, t.sr * t.sp * t.cy - t.cr * t.sy, t.cr * t.sp * t.cy + t.sr * t.sy,
        t.cp * t.sy, t.sr * t.sp * t.sy + t.cr * t.cy, t.cr * t.sp * t.sy - t.sr * t.cy, -t.sp,
        t.sr * t.cp, t.cr * t.cp;
    return r;
}

Eigen::Matrix4f transformOf(const Eigen::Matrix3f& r, const Eigen::Vector3f& t)
{
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.block<3, 3>(0, 0) = r;
    m.block<3, 1>(0, 3) = t;
    return m;
}

Eigen::Matrix4f inverseTransformOf(const Eigen::Matrix3f& r, const Eigen::Vector3f& t)
{
    // A rotation's transpose is its inverse, so the translation becomes -R^T * t.
    const Eigen::Matrix3f rt = r.transpose();
    return transformOf(rt, -rt * t);
}

Eigen::Quaternionf axisRotation(const Eigen::Vector3f& axis, float angle)
{
    // A quaternion carries half the angle: 90 degrees about Z gives w and z of about 0.7071. axis
    // must have unit length, or the result would not.
    const float half = angle * 0.5f;
    const Eigen::Vector3f v = axis * std::sin(half);
    return Eigen::Quaternionf(std::cos(half), v.x(), v.y(), v.z());
}

} // namespace

Eigen::Quaternionf rotationExtrinsicYPRToQuaternion(const Eigen::Vector3f& ypr)
{
    const Eigen::Quaternionf qYaw = axisRotation(Eigen::Vector3f::UnitZ(), ypr[0]);
    const Eigen::Quaternionf qPitch = axisRotation(Eigen::Vector3f::UnitY(), ypr[1]);
    const Eigen::Quaternionf qRoll = axisRotation(Eigen::Vector3f::UnitX(), ypr[2]);
    // The rightmost factor acts first: yaw about fixed Z, then pitch about fixed Y, then roll
    // about fixed X, as in extrinsicMatrix().
    Eigen::Quaternionf q = qRoll * qPitch;
    q = q * qYaw;
    q.normalize();
    return q;
}

Eigen::Quaternionf rotationIntrinsicYPRToQuaternion(const Eigen::Vector3f& ypr)
{
    const Eigen::Quaternionf qYaw = axisRotation(Eigen::Vector3f::UnitZ(), ypr[0]);
    const Eigen::Quaternionf qPitch = axisRotation(Eigen::Vector3f::UnitY(), ypr[1]);
    const Eigen::Quaternionf qRoll = axisRotation(Eigen::Vector3f::UnitX(), ypr[2]);
    // The reverse order of the extrinsic version; read from the left, it turns about the moving Z,
    // Y and X axes.
    Eigen::Quaternionf q = qYaw * qPitch;
    q = q * qRoll;
    q.normalize();
    return q;
}

Eigen::Vector3f quaternionToRotationExtrinsicYPR(Eigen::Quaternionf q)
{
    const Eigen::Matrix3f m = q.toRotationMatrix();
    // Entries (1, 2) and (2, 2) are -sin(roll) * cos(pitch) and cos(roll) * cos(pitch), so c is
    // the size of cos(pitch). It is not negative, so pitch comes back within +-90 degrees: 120
    // returns as 60, with yaw and roll each turned by 180.
    const float c = sqrtf(m(1, 2) * m(1, 2) + m(2, 2) * m(2, 2));
    // At pitch 90, yaw 20 and roll 30 degrees, the fallback yields yaw 0 and roll 50; at pitch -90
    // it yields roll 10.
    if (std::fabs(c) > Pose::ROTATION_AMBIGUITY_LIMIT) {
        return Eigen::Vector3f(atan2f(-m(0, 1), m(0, 0)), atan2f(m(0, 2), c),
                               atan2f(-m(1, 2), m(2, 2)));
    }
    // Pitch at +-90 degrees: yaw and roll turn about the same axis, so the
    // whole turn is reported as roll.
    return Eigen::Vector3f(0.0f, atan2f(m(0, 2), c), atan2f(m(2, 1), m(1, 1)));
}

Eigen::Vector3f quaternionToRotationIntrinsicYPR(Eigen::Quaternionf q)
{
    // The inverse of Rz(y)*Ry(p)*Rx(r) is Rx(-r)*Ry(-p)*Rz(-y), an extrinsic rotation.
    Eigen::Quaternionf inverse = q.inverse();
    inverse.normalize();
    // Negating all three undoes the signs. Near pitch +-90 degrees yaw is 0 here too.
    return -quaternionToRotationExtrinsicYPR(inverse);
}

Eigen::Matrix4f toTransformFromExtrinsicYPR(const Eigen::Vector3f& translation,
                                            const Eigen::Vector3f& ypr)
{
    return transformOf(extrinsicMatrix(trigOf(ypr)), translation);
}

Eigen::Matrix4f toTransformFromIntrinsicYPR(const Eigen::Vector3f& translation,
                                            const Eigen::Vector3f& ypr)
{
    return transformOf(intrinsicMatrix(trigOf(ypr)), translation);
}

Eigen::Matrix4f toInverseTransformFromExtrinsicYPR(const Eigen::Vector3f& translation,
                                                   const Eigen::Vector3f& ypr)
{
    return inverseTransformOf(extrinsicMatrix(trigOf(ypr)), translation);
}

Eigen::Matrix4f toInverseTransformFromIntrinsicYPR(const Eigen::Vector3f& translation,
                                                   const Eigen::Vector3f& ypr)
{
    return inverseTransformOf(intrinsicMatrix(trigOf(ypr)), translation);
}

} // namespace korvanta

// C entry point for the extrinsic yaw in radians. Arguments come as x, y, z, w, while Eigen's
// constructor takes w first. The value is 0 near pitch +-90 degrees.
extern "C" float getYawFromQuaternion(float x, float y, float z, float w)
{
    return korvanta::quaternionToRotationExtrinsicYPR(Eigen::Quaternionf(w, x, y, z))[0];
}
