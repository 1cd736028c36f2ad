#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include <core/Pose.h>
#include <logging_manager/LoggedComponent.h>

namespace korvanta {

/// Finds a PTZ camera's pose in the lidar frame from samples in which the
/// camera was pointed at spots the lidar also sees, and tells at which pan
/// and tilt the camera sees a lidar point.
///
/// Angle conventions: a view direction at pan 0 and tilt 0 is the camera
/// frame's x axis; a positive pan turns towards negative y, a positive tilt
/// towards positive z.
///
/// Samples come in pairs solved as right triangles: the camera is taken to
/// look at the second spot of a pair along a line perpendicular to the walk
/// from the first spot, so pairs walked at other angles give a wrong pose.
///
/// One object per calibration attempt; no locking.
class PTZCalibration : public LoggedComponent
{
public:
    /// A fit with a larger root-mean-square distance error is refused.
    static constexpr float RMSE_THRESHOLD = 10.0F;
    /// A fit with a larger mean angular error, in degrees, is refused.
    static constexpr float ANGULAR_ERROR_THRESHOLD = 5.0F;
    /// Samples whose lidar points stray from their best-fitting line by no
    /// more than this share of their spread along it are refused: about
    /// that line the rotation is not determined, yet the fit looks exact.
    /// Measured as the ratio of the second to the first singular value of
    /// the centred points, so it does not depend on units or scale.
    static constexpr float MIN_LIDAR_SPREAD_RATIO = 0.01F;

    /// Starts from the identity transform with both errors at 0.
    PTZCalibration();
    ~PTZCalibration() override;
    PTZCalibration(const PTZCalibration& other) = default;
    PTZCalibration(PTZCalibration&& other) = default;
    PTZCalibration& operator=(const PTZCalibration& other) = default;
    PTZCalibration& operator=(PTZCalibration&& other) = default;

    /// Fits the camera's pose from the samples: one column per sample, rows
    /// lidar x, y, z, pan and tilt in degrees (further rows are ignored);
    /// columns 2k and 2k+1 form pair k. Returns the camera's pose in the lidar
    /// frame, with stamp 0.
    ///
    /// Throws std::runtime_error, after logging the message at error level,
    /// when the input has fewer than 5 rows, no columns or an odd number of
    /// them, holds a value that is not finite, or has lidar points that span
    /// no more than a line (these leave the object unchanged); and when the
    /// fit is not finite or exceeds an error threshold (the object then keeps
    /// the rejected fit and its errors).
    Pose calibrate(Eigen::MatrixXf input);

    /// The (pan, tilt) in radians at which the camera sees the lidar point,
    /// under the last fit or the last pose given below.
    Eigen::Vector2f getPanTilt(const Eigen::Vector3f& point);
    /// Takes the camera's pose in the lidar frame as the current transform,
    /// then answers as above.
    Eigen::Vector2f getPanTilt(const Eigen::Vector3f& point, const Pose& cameraPose);

    float getRmse() const { return rmse; }
    float getAngularError() const { return angularError; }

private:
    Pose rigidTransform(Eigen::MatrixXf lidarPoints, Eigen::MatrixXf cameraPoints);
    Eigen::Vector3f calculateCentroid(const Eigen::MatrixXf& points) const;
    void calculateRmseError(Eigen::MatrixXf lidarPoints, Eigen::MatrixXf cameraPoints);
    void calculateAngularError(const Eigen::MatrixXf& input);
    Pose generatePoseFromTransformationMatrix() const;
    Eigen::Matrix3f getRotationMatrix() const;
    std::vector<float> getTranslationMatrix() const;
    void setTransformationMatrix(const Eigen::Matrix4f& matrix);

    void checkInput(const Eigen::MatrixXf& input) const;
    [[noreturn]] void fail(const std::string& message) const;

    Eigen::Vector3f viewDirection(float panDegrees, float tiltDegrees) const;
    Eigen::Vector3f sph2cart(float range, float elevation, float azimuth) const;
    Eigen::Vector3f cart2sph(float x, float y, float z) const;
    float calculateAngleUnitVector(const Eigen::Vector3f& a, const Eigen::Vector3f& b) const;
    float findDistance(const Eigen::Vector3f& a, const Eigen::Vector3f& b) const;

    Eigen::Matrix4f transformationMatrix;
    float rmse;
    float angularError;
};

} // namespace korvanta
