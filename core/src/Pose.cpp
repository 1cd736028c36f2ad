/*
 * Holds a position, an orientation quaternion and a stamp, and turns them into 4x4 matrices,
 * inverses and angles. The angle conversions are left to the shared rotation functions, which take
 * yaw, pitch and roll in that order and in radians. Setters and constructors store a given
 * quaternion unchanged, and toRotationMatrix() expects unit length, so callers must pass
 * normalised values.
 */
#include "core/Pose.h"

namespace korvanta {

// Compared with the cosine of pitch: 1e-4 is reached about 0.006 degrees from +-90, where yaw and
// roll can no longer be told apart.
const float Pose::ROTATION_AMBIGUITY_LIMIT = 1e-4f;

Pose::Pose()
    : position_(Eigen::Vector3f::Zero()), orientation_(Eigen::Quaternionf::Identity()), stamp_(0)
{
}

Pose::Pose(const Pose& other) = default;

Pose::Pose(const Eigen::Vector3f& position, const Eigen::Quaternionf& orientation,
           const std::int64_t& stamp)
    : position_(position), orientation_(orientation), stamp_(stamp)
{
}

// linear() must be a pure rotation here; scale or skew would distort the quaternion.
Pose::Pose(const Eigen::Affine3f& transform, const std::int64_t& stamp)
    : position_(transform.translation())
    , orientation_(Eigen::Matrix3f(transform.linear()))
    , stamp_(stamp)
{
}

void Pose::operator=(const Pose& other)
{
    position_ = other.position_;
    orientation_ = other.orientation_;
    stamp_ = other.stamp_;
}

void Pose::setPosition(const Eigen::Vector3f& position) { position_ = position; }

void Pose::setPosition(float x, float y, float z) { position_ = Eigen::Vector3f(x, y, z); }

void Pose::setOrientation(const Eigen::Quaternionf& orientation) { orientation_ = orientation; }

// w comes first, unlike Eigen's storage order x, y, z, w.
void Pose::setOrientation(float w, float x, float y, float z)
{
    orientation_ = Eigen::Quaternionf(w, x, y, z);
}

void Pose::setOrientationFromExtrinsicYPR(const Eigen::Vector3f& ypr)
{
    orientation_ = rotationExtrinsicYPRToQuaternion(ypr);
}

void Pose::setOrientationFromExtrinsicYPR(float yaw, float pitch, float roll)
{
    setOrientationFromExtrinsicYPR(Eigen::Vector3f(yaw, pitch, roll));
}

void Pose::setOrientationFromIntrinsicYPR(const Eigen::Vector3f& ypr)
{
    orientation_ = rotationIntrinsicYPRToQuaternion(ypr);
}

void Pose::setOrientationFromIntrinsicYPR(float yaw, float pitch, float roll)
{
    setOrientationFromIntrinsicYPR(Eigen::Vector3f(yaw, pitch, roll));
}

void Pose::setStamp(std::int64_t stamp) { stamp_ = stamp; }

void Pose::reset()
{
    position_ = Eigen::Vector3f::Zero();
    orientation_ = Eigen::Quaternionf::Identity();
    stamp_ = 0;
}

Eigen::Matrix4f Pose::toTransform() const
{
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.block<3, 3>(0, 0) = orientation_.toRotationMatrix();
    m.block<3, 1>(0, 3) = position_;
    return m;
}

// Solves p' = R * p + t for p, giving R^T * p' - R^T * t without a general matrix inverse. With
// yaw 90 degrees and position (1, 0, 0), the last column becomes (0, 1, 0).
Eigen::Matrix4f Pose::toInverseTransform() const
{
    const Eigen::Matrix3f rt = orientation_.toRotationMatrix().transpose();
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.block<3, 3>(0, 0) = rt;
    m.block<3, 1>(0, 3) = -rt * position_;
    return m;
}

// The inverse keeps the stamp of this pose.
Pose Pose::toInversePose() const
{
    const Eigen::Affine3f inverse(toInverseTransform());
    // rotation() runs a polar decomposition, so a slightly skewed matrix still
    // yields a proper rotation.
    return Pose(inverse.translation(), Eigen::Quaternionf(inverse.rotation()), stamp_);
}

Eigen::Vector3f Pose::toRotationExtrinsicYPR() const
{
    return quaternionToRotationExtrinsicYPR(orientation_);
}

Eigen::Vector3f Pose::toRotationIntrinsicYPR() const
{
    return quaternionToRotationIntrinsicYPR(orientation_);
}

Eigen::Matrix4f poseToTransform(const Pose& pose) { return pose.toTransform(); }

Eigen::Matrix4f poseToInverseTransform(const Pose& pose) { return pose.toInverseTransform(); }

Eigen::Affine3f poseToAffine3f(const Pose& pose)
{
    Eigen::Affine3f affine;
    affine.matrix() = pose.toTransform();
    return affine;
}

Eigen::Vector3f poseToRotationExtrinsicYPR(const Pose& pose)
{
    return pose.toRotationExtrinsicYPR();
}

Eigen::Vector3f poseToRotationIntrinsicYPR(const Pose& pose)
{
    return pose.toRotationIntrinsicYPR();
}

} // namespace korvanta
