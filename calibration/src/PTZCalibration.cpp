/*
 * Turns paired pan/tilt readings of lidar points into a rigid lidar-to-camera transform and uses
 * it to answer pan/tilt queries. The input is checked first, then each pair is triangulated into
 * two camera-frame points, an SVD fit aligns the lidar points with them, and two error measures
 * judge the result. The fit is stored in transformationMatrix, which the error calculations and
 * getPanTilt read back, so it must be set before they run. That matrix maps lidar to camera, while
 * calibrate returns the inverse of it. Angles are degrees in the sample matrix and in
 * angularError, but radians in the trigonometry and in getPanTilt's answer.
 */
#include "calibration/PTZCalibration.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <Eigen/SVD>

namespace korvanta {

namespace {

const double PI = std::acos(-1.0);
const float DEGREES_TO_RADIANS = static_cast<float>(PI / 180.0);
const float RADIANS_TO_DEGREES = static_cast<float>(180.0 / PI);
// Stands in for a zero angle between the two views of a pair, so that the
// triangulation divides by no zero.
constexpr float MIN_PAIR_ANGLE = 0.0001F;

// Degrees wrapped into [0, 360).
float wrapDegrees(float degrees)
{
    // Flooring rounds towards negative infinity, so negative angles also land on the positive
    // side: -90 gives -0.25 turns, floor -1, remainder 0.75, hence 270. Truncating instead would
    // leave -90 as it is.
    const float turns = degrees / 360.0F;
    return (turns - std::floor(turns)) * 360.0F;
}

} // namespace

// With the identity in place, getPanTilt can be called before any fit and then reads the point as
// if it were already in camera coordinates.
PTZCalibration::PTZCalibration()
    : LoggedComponent("PTZ Auto-Calibration")
    , transformationMatrix(Eigen::Matrix4f::Identity())
    , rmse(0.0F)
    , angularError(0.0F)
{
}

PTZCalibration::~PTZCalibration() = default;

void PTZCalibration::fail(const std::string& message) const
{
    logger.errorStream() << message;
    throw std::runtime_error(message);
}

// Runs before calibrate writes any member, which is what lets a refusal here leave the previous
// fit and its errors intact. The row check comes first because the later steps take the top five
// rows.
void PTZCalibration::checkInput(const Eigen::MatrixXf& input) const
{
    if (input.rows() < 5) {
        std::ostringstream message;
        message << "PTZ calibration needs 5 rows per sample (lidar x, y, z, pan, tilt); the input "
                   "has "
                << input.rows() << ".";
        fail(message.str());
    }
    if (input.cols() < 2 || input.cols() % 2 != 0) {
        std::ostringstream message;
        message << "PTZ calibration needs samples in pairs, at least one pair; the input has "
                << input.cols() << " samples.";
        fail(message.str());
    }
    // Only the five used rows are tested, so a NaN in a sixth row does not cause a refusal.
    const auto samples = input.topRows(5);
    if (!samples.allFinite()) {
        // The quick test above only says that something is wrong; this scan goes sample by sample
        // to name the first offending value and its position.
        for (Eigen::Index column = 0; column < samples.cols(); ++column) {
            for (Eigen::Index row = 0; row < 5; ++row) {
                if (!std::isfinite(samples(row, column))) {
                    std::ostringstream message;
                    message << "PTZ calibration input holds a value that is not a finite number: "
                            << samples(row, column) << " in row " << row << " of sample " << column
                            << ".";
                    fail(message.str());
                }
            }
        }
    }
    // Points on one line leave the rotation about that line free: the fit
    // then matches the samples for any such rotation and says nothing.
    Eigen::MatrixXf centred = samples.topRows(3);
    centred.colwise() -= calculateCentroid(centred);
    // The spreads are the singular values of the centred points, largest
    // first: the square roots of the 3 x 3 scatter matrix's eigenvalues, in
    // double precision so that squaring loses nothing a float would keep.
    // (A singular value decomposition of the 3 x N points themselves draws
    // in Eigen's Householder code, which GCC 12 at -O3 flags with a false
    // -Wmaybe-uninitialized.)
    const Eigen::MatrixXd points = centred.cast<double>();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> scatter(points * points.transpose(),
                                                                 Eigen::EigenvaluesOnly);
    // Rounding can make an eigenvalue that should be zero slightly negative, and its square root
    // would be NaN, so negatives are raised to 0.
    const Eigen::Vector3d eigenvalues = scatter.eigenvalues().cwiseMax(0.0);
    // Eigen returns these eigenvalues in increasing order, so index 2 is the spread along the main
    // line and index 1 the next largest across it. The smallest is not tested, so points in a
    // plane are accepted.
    const Eigen::Vector2f spread(float(std::sqrt(eigenvalues(2))),
                                 float(std::sqrt(eigenvalues(1))));
    // Written as a negated "greater than" so that coinciding points, where both spreads are 0, are
    // refused too. A single pair always fails here, since two points lie on a line. The message
    // guards its own division for the zero case.
    if (!(spread(1) > MIN_LIDAR_SPREAD_RATIO * spread(0))) {
        std::ostringstream message;
        message << "PTZ calibration samples are unsuitable: their lidar points lie on one line "
                   "(spread across it "
                << (spread(0) > 0.0F ? spread(1) / spread(0) : 0.0F)
                << " of the spread along it, more than " << MIN_LIDAR_SPREAD_RATIO
                << " needed). Pick spots that are not in a line.";
        fail(message.str());
    }
}

Pose PTZCalibration::calibrate(Eigen::MatrixXf input)
{
    logger.debugStream() << "Starting PTZ Camera Auto Calibration.";
    logger.debugStream() << "Input matrix received:";
    logger.debugStream() << input;
    checkInput(input);

    const Eigen::Index count = input.cols();
    const Eigen::MatrixXf lidarPoints = input.topRows(3);
    Eigen::MatrixXf cameraPoints(3, count);
    // Works on columns k and k + 1 together; the even column count checked earlier means no sample
    // is left over.
    for (Eigen::Index k = 0; k + 1 < count; k += 2) {
        const Eigen::Vector3f first = viewDirection(input(3, k), input(4, k));
        const Eigen::Vector3f second = viewDirection(input(3, k + 1), input(4, k + 1));
        float theta = calculateAngleUnitVector(first, second);
        // Two identical view directions give theta 0. With the substitute angle a walk of 3 puts
        // the camera about 30000 away, a finite value that the error thresholds can then judge.
        if (!(theta > 0.0F)) {
            theta = MIN_PAIR_ANGLE;
        }
        const float walk = findDistance(lidarPoints.col(k), lidarPoints.col(k + 1));
        // A right triangle with the right angle at the first spot and theta
        // at the camera.
        const float nearDistance = walk / std::tan(theta);
        // For a walk of 3 and theta 0.5 rad, the near distance is 3 / 0.546 = 5.49 and the far one
        // 3 / 0.479 = 6.26, the hypotenuse of sides 5.49 and 3.
        const float farDistance = walk / std::sin(theta);
        // Coefficient by coefficient: GCC 12 at -O3 takes Eigen's vectorised
        // copy of a 3-vector into a column for a 4-float load past the
        // vector's end and warns (-Warray-bounds) on a path never taken.
        for (Eigen::Index row = 0; row < 3; ++row) {
            cameraPoints(row, k) = first(row) * nearDistance;
            cameraPoints(row, k + 1) = second(row) * farDistance;
        }
    }

    // This call stores the transform that the next two calls measure, so the order matters.
    const Pose lidarToCamera = rigidTransform(lidarPoints, cameraPoints);
    calculateRmseError(lidarPoints, cameraPoints);
    calculateAngularError(input);

    // Must precede the threshold test: a comparison with NaN is false, so a NaN error would pass
    // as being within the limits.
    if (!std::isfinite(rmse) || !std::isfinite(angularError) || !transformationMatrix.allFinite()) {
        std::ostringstream message;
        message << "PTZ calibration produced no finite result (RMSE: " << rmse
                << ", angular error: " << angularError << "). Check the samples.";
        fail(message.str());
    }
    // Both errors are reported in one message when both are too large. A value exactly equal to
    // its threshold is accepted.
    if (rmse > RMSE_THRESHOLD || angularError > ANGULAR_ERROR_THRESHOLD) {
        std::ostringstream message;
        if (rmse > RMSE_THRESHOLD) {
            message << "RMSE calibration error threshold exceeded. Calculated value: " << rmse
                    << " Threshold: " << RMSE_THRESHOLD << ". ";
        }
        if (angularError > ANGULAR_ERROR_THRESHOLD) {
            message << "Angular calibration error threshold exceeded. Calculated value: "
                    << angularError << " Threshold: " << ANGULAR_ERROR_THRESHOLD << ". ";
        }
        fail(message.str());
    }

    logger.debugStream() << "Inverted transformation matrix";
    logger.debugStream() << lidarToCamera.toInverseTransform();
    logger.debugStream() << "Generating Inverted Pose class.";
    // The fit takes lidar points into the camera frame; the camera's pose in the lidar frame is
    // its inverse. The member keeps the uninverted form that getPanTilt needs.
    return lidarToCamera.toInversePose();
}

// Least-squares alignment of matching columns: centre both sets, take the rotation from the SVD of
// their covariance, then derive the translation. The matrices are passed by value because they are
// centred in place, while the caller still needs its uncentred points for the RMSE.
Pose PTZCalibration::rigidTransform(Eigen::MatrixXf lidarPoints, Eigen::MatrixXf cameraPoints)
{
    logger.debugStream() << "Starting Rigid Transform";
    transformationMatrix.setZero();
    transformationMatrix(3, 3) = 1.0F;
    if (lidarPoints.rows() != cameraPoints.rows() || lidarPoints.cols() != cameraPoints.cols()) {
        fail("rigidTransform : Matrices do not have same dimensions.");
    }

    const Eigen::Vector3f lidarCentroid = calculateCentroid(lidarPoints);
    const Eigen::Vector3f cameraCentroid = calculateCentroid(cameraPoints);
    logger.debugStream() << "Centroids calculated.";
    lidarPoints.colwise() -= lidarCentroid;
    cameraPoints.colwise() -= cameraCentroid;

    logger.debugStream() << "Calculating SVD.";
    // With lidar on the left and camera on the right, U belongs to the lidar side and V to the
    // camera side, so V times U transposed turns lidar into camera. Swapping the factors would
    // give the opposite rotation.
    const Eigen::Matrix3f h = lidarPoints * cameraPoints.transpose();
    // Full U and V: Eigen refuses thin ones for a fixed-size matrix, and for
    // a square one they are the same.
    const Eigen::JacobiSVD<Eigen::Matrix3f> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3f u = svd.matrixU();
    Eigen::Matrix3f v = svd.matrixV();
    Eigen::Matrix3f rotation = v * u.transpose();
    const float determinant = rotation.determinant();
    logger.debugStream()
        << "Determinant of rotation matrix (+1 indicates rotation, -1 indicates reflection):"
        << determinant;
    if (determinant < 0.0F) {
        logger.debugStream()
            << "Rotation matrix is actually a reflection matrix. Need to recalculate.";
        // Eigen sorts singular values in decreasing order, so column 2 is the direction the
        // samples constrain least, and flipping it worsens the fit least. For planar samples that
        // singular value is about zero and the flip costs practically nothing.
        v.col(2) *= -1.0F;
        rotation = v * u.transpose();
        logger.debugStream() << "Recalculated rotation matrix:\n" << rotation;
    }
    logger.debugStream() << "Smallest singular value: " << svd.singularValues()(2);

    // Chosen so that the rotated lidar centroid lands exactly on the camera centroid.
    const Eigen::Vector3f translation = cameraCentroid - rotation * lidarCentroid;
    logger.debugStream() << "Rotation and Translation matrix generated.";
    Eigen::Matrix4f matrix = Eigen::Matrix4f::Identity();
    matrix.topLeftCorner<3, 3>() = rotation;
    matrix.topRightCorner<3, 1>() = translation;
    setTransformationMatrix(matrix);
    logger.debugStream() << "Transformation matrix generated.";
    return generatePoseFromTransformationMatrix();
}

Eigen::Vector3f PTZCalibration::calculateCentroid(const Eigen::MatrixXf& points) const
{
    return points.topRows(3).rowwise().mean();
}

// Root of the mean squared distance, in the units of the lidar coordinates: two samples off by 3
// and 4 give sqrt(25 / 2) = 3.54.
void PTZCalibration::calculateRmseError(Eigen::MatrixXf lidarPoints, Eigen::MatrixXf cameraPoints)
{
    logger.debugStream() << "Calculating RMSE error in calibration.";
    const Eigen::Matrix3f rotation = getRotationMatrix();
    const std::vector<float> t = getTranslationMatrix();
    const Eigen::Vector3f translation(t[0], t[1], t[2]);
    float sum = 0.0F;
    for (Eigen::Index j = 0; j < lidarPoints.cols(); ++j) {
        const Eigen::Vector3f error =
            rotation * lidarPoints.col(j) + translation - cameraPoints.col(j);
        sum += error.squaredNorm();
    }
    rmse = std::sqrt(sum / static_cast<float>(lidarPoints.cols()));
    logger.debugStream() << "Calibration error (RMSE): " << rmse;
}

void PTZCalibration::calculateAngularError(const Eigen::MatrixXf& input)
{
    float sum = 0.0F;
    for (Eigen::Index j = 0; j < input.cols(); ++j) {
        // getPanTilt returns pan first, whereas sph2cart takes elevation before azimuth, hence the
        // swapped indices below. Comparing directions instead of raw angles makes a pan of 350 and
        // one of -10 agree.
        const Eigen::Vector2f panTilt = getPanTilt(input.block<3, 1>(0, j));
        const Eigen::Vector3f predicted = sph2cart(1.0F, panTilt(1), panTilt(0));
        const Eigen::Vector3f measured = viewDirection(input(3, j), input(4, j));
        sum += calculateAngleUnitVector(measured, predicted);
    }
    angularError = RADIANS_TO_DEGREES * (sum / static_cast<float>(input.cols()));
    logger.debugStream() << "Calibration error (average angular error, degrees): " << angularError;
}

Pose PTZCalibration::generatePoseFromTransformationMatrix() const
{
    Eigen::Affine3f transform;
    transform.matrix() = transformationMatrix;
    transform.makeAffine();
    return Pose(transform, 0);
}

Eigen::Matrix3f PTZCalibration::getRotationMatrix() const
{
    return transformationMatrix.topLeftCorner<3, 3>();
}

std::vector<float> PTZCalibration::getTranslationMatrix() const
{
    return {transformationMatrix(0, 3), transformationMatrix(1, 3), transformationMatrix(2, 3)};
}

void PTZCalibration::setTransformationMatrix(const Eigen::Matrix4f& matrix)
{
    transformationMatrix = matrix;
}

// Pan comes out between -pi and pi and tilt between -pi/2 and pi/2, not wrapped to positive values
// as the sample angles are. Under the identity, the point (0, 3, 0) gives a pan of -pi/2.
Eigen::Vector2f PTZCalibration::getPanTilt(const Eigen::Vector3f& point)
{
    const std::vector<float> t = getTranslationMatrix();
    const Eigen::Vector3f q = getRotationMatrix() * point + Eigen::Vector3f(t[0], t[1], t[2]);
    const Eigen::Vector3f spherical = cart2sph(q.x(), q.y(), q.z());
    return Eigen::Vector2f(spherical(2), spherical(1));
}

// Replaces the stored transform for later calls as well, while the RMSE and angular error keep the
// values of the last fit.
Eigen::Vector2f PTZCalibration::getPanTilt(const Eigen::Vector3f& point, const Pose& cameraPose)
{
    const Eigen::Matrix4f lidarToCamera = cameraPose.toInverseTransform();
    setTransformationMatrix(lidarToCamera);
    return getPanTilt(point);
}

Eigen::Vector3f PTZCalibration::viewDirection(float panDegrees, float tiltDegrees) const
{
    return sph2cart(1.0F, wrapDegrees(tiltDegrees) * DEGREES_TO_RADIANS,
                    wrapDegrees(panDegrees) * DEGREES_TO_RADIANS);
}

// The azimuth is negated to make positive pan turn towards negative y: elevation 0 and azimuth 90
// degrees give (0, -1, 0) for range 1. cart2sph negates it in the same way, so the two must be
// changed together.
Eigen::Vector3f PTZCalibration::sph2cart(float range, float elevation, float azimuth) const
{
    const double polar = PI / 2.0 - static_cast<double>(elevation);
    const float sinPolar = static_cast<float>(std::sin(polar));
    const float cosPolar = static_cast<float>(std::cos(polar));
    return Eigen::Vector3f(range * sinPolar * std::cos(-azimuth),
                           range * sinPolar * std::sin(-azimuth), range * cosPolar);
}

// Returns range, elevation and azimuth in that order. Using atan2 avoids a division, so points
// straight above or below the camera need no special case.
Eigen::Vector3f PTZCalibration::cart2sph(float x, float y, float z) const
{
    const float horizontal = std::sqrt(x * x + y * y);
    return Eigen::Vector3f(std::sqrt(x * x + y * y + z * z), std::atan2(z, horizontal),
                           -std::atan2(y, x));
}

// Both vectors must have length 1, since the angle comes from the chord between them: at 90
// degrees the chord is 1.414, half of it 0.707, and twice the arcsine 1.571. Unlike the arccosine
// of a dot product, this stays accurate for the small angles between views of a pair.
float PTZCalibration::calculateAngleUnitVector(const Eigen::Vector3f& a,
                                               const Eigen::Vector3f& b) const
{
    // Rounding can put the chord of opposite directions a hair above 2.
    const float half = (a - b).norm() / 2.0F;
    return 2.0F * std::asin(half > 1.0F ? 1.0F : half);
}

float PTZCalibration::findDistance(const Eigen::Vector3f& a, const Eigen::Vector3f& b) const
{
    return (a - b).norm();
}

} // namespace korvanta
