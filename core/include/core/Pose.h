#pragma once

#include <cstdint>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace korvanta {

class SettingsManager;

/// Rigid-body pose: position, orientation and a stamp that every copy and
/// inversion carries along unchanged.
///
/// Angle triples are (yaw, pitch, roll) in radians. The extrinsic form turns
/// about the fixed axes, R = Rx(roll) * Ry(pitch) * Rz(yaw); the intrinsic form
/// turns about the moving axes, R = Rz(yaw) * Ry(pitch) * Rx(roll).
class Pose
{
public:
    /// When the cosine of the pitch is not above this, the yaw cannot be told
    /// apart from the roll; the yaw is then reported as 0.
    static const float ROTATION_AMBIGUITY_LIMIT;

    Pose();
    Pose(const Pose& other);
    Pose(const Eigen::Vector3f& position, const Eigen::Quaternionf& orientation,
         const std::int64_t& stamp);
    /// The orientation is Eigen's quaternion of the linear block, taken as it is
    /// (no normalisation): pass a rigid transform.
    Pose(const Eigen::Affine3f& transform, const std::int64_t& stamp);

    void operator=(const Pose& other);

    const Eigen::Vector3f& position() const { return position_; }
    Eigen::Vector3f& positionRef() { return position_; }
    const Eigen::Quaternionf& orientation() const { return orientation_; }
    Eigen::Quaternionf& orientationRef() { return orientation_; }
    const std::int64_t& stamp() const { return stamp_; }
    std::int64_t& stampRef() { return stamp_; }

    void setPosition(const Eigen::Vector3f& position);
    void setPosition(float x, float y, float z);
    /// Stored as given; conversions assume a unit quaternion.
    void setOrientation(const Eigen::Quaternionf& orientation);
    void setOrientation(float w, float x, float y, float z);
    void setOrientationFromExtrinsicYPR(const Eigen::Vector3f& ypr);
    void setOrientationFromExtrinsicYPR(float yaw, float pitch, float roll);
    void setOrientationFromIntrinsicYPR(const Eigen::Vector3f& ypr);
    void setOrientationFromIntrinsicYPR(float yaw, float pitch, float roll);
    void setStamp(std::int64_t stamp);
    void reset();

    Eigen::Matrix4f toTransform() const;
    Eigen::Matrix4f toInverseTransform() const;
    Pose toInversePose() const;
    Eigen::Vector3f toRotationExtrinsicYPR() const;
    Eigen::Vector3f toRotationIntrinsicYPR() const;

private:
    Eigen::Vector3f position_;
    Eigen::Quaternionf orientation_;
    std::int64_t stamp_;
};

Eigen::Matrix4f poseToTransform(const Pose& pose);
Eigen::Matrix4f poseToInverseTransform(const Pose& pose);
Eigen::Affine3f poseToAffine3f(const Pose& pose);
Eigen::Vector3f poseToRotationExtrinsicYPR(const Pose& pose);
Eigen::Vector3f poseToRotationIntrinsicYPR(const Pose& pose);

Eigen::Vector3f quaternionToRotationExtrinsicYPR(Eigen::Quaternionf q);
Eigen::Vector3f quaternionToRotationIntrinsicYPR(Eigen::Quaternionf q);
Eigen::Quaternionf rotationExtrinsicYPRToQuaternion(const Eigen::Vector3f& ypr);
Eigen::Quaternionf rotationIntrinsicYPRToQuaternion(const Eigen::Vector3f& ypr);

Eigen::Matrix4f toTransformFromExtrinsicYPR(const Eigen::Vector3f& translation,
                                            const Eigen::Vector3f& ypr);
Eigen::Matrix4f toTransformFromIntrinsicYPR(const Eigen::Vector3f& translation,
                                            const Eigen::Vector3f& ypr);
Eigen::Matrix4f toInverseTransformFromExtrinsicYPR(const Eigen::Vector3f& translation,
                                                   const Eigen::Vector3f& ypr);
Eigen::Matrix4f toInverseTransformFromIntrinsicYPR(const Eigen::Vector3f& translation,
                                                   const Eigen::Vector3f& ypr);

/// Reads the pose under the manager's current node ("Position",
/// "orientationMethod", "Quaternion" or "EulerYPR"); the caller's cursor is
/// left as it was. Missing or malformed values throw the settings store's
/// property-tree errors.
Pose getPose(const SettingsManager& settings);
/// Writes the pose under the manager's current node in both orientation forms.
/// The stamp is not written.
void setPose(SettingsManager& settings, Pose pose);
/// The quaternion of the "yaw", "pitch", "roll" and "units" keys of the current node.
Eigen::Quaternionf getQuaternionFromYPR(const SettingsManager& settings);

} // namespace korvanta

extern "C" {
/// Extrinsic yaw of the quaternion with coefficients x, y, z, w.
float getYawFromQuaternion(float x, float y, float z, float w);
}
