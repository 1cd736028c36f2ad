// Camera pose from lidar/pan-tilt sample pairs: exact recovery from
// synthetic samples, reflections, angle wrapping, pan/tilt signs, the
// rejection messages and the refusal of unusable input.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>

#include "calibration/PTZCalibration.h"

using korvanta::Pose;
using korvanta::PTZCalibration;

namespace {

const double PI = std::acos(-1.0);
const char* const LOGGER = "PTZ Auto-Calibration";

// Collects the records of the calibration's logger from debug level on.
class CalibrationLog : public StreamerSink
{
public:
    static CalibrationLog& instance()
    {
        static std::shared_ptr<CalibrationLog> log = [] {
            LoggingManager::getInstance().addLogger(LOGGER, LogLevel::debug);
            auto sink = std::make_shared<CalibrationLog>();
            LoggingManager::getInstance().addSink(sink, LogLevel::debug);
            return sink;
        }();
        return *log;
    }

    void sink(const std::string&, const std::string& level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (text.rfind(std::string(LOGGER) + ": ", 0) == 0) {
            records_.push_back(level + " " + text.substr(std::string(LOGGER).size() + 2));
        }
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }

    bool contains(const std::string& record)
    {
        LoggingManager::getInstance().drainSinks();
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& r : records_) {
            if (r == record) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> records_;
};

// A camera in the lidar frame and the pan/tilt (degrees) at which it sees
// lidar points.
struct Camera
{
    Eigen::Vector3f position;
    Eigen::Quaternionf orientation; // camera frame to lidar frame

    Camera(const Eigen::Vector3f& where, float yaw, float pitch, float roll) : position(where)
    {
        Pose pose;
        pose.setOrientationFromExtrinsicYPR(yaw, pitch, roll);
        orientation = pose.orientation();
    }

    Eigen::Vector2f panTiltDegrees(const Eigen::Vector3f& lidarPoint) const
    {
        const Eigen::Vector3f q = orientation.conjugate() * (lidarPoint - position);
        const double pan = -std::atan2(q.y(), q.x());
        const double tilt = std::atan2(q.z(), std::hypot(q.x(), q.y()));
        return Eigen::Vector2f(static_cast<float>(pan * 180.0 / PI),
                               static_cast<float>(tilt * 180.0 / PI));
    }

    // Samples of perpendicular walks: each pair's second spot lies `walk`
    // from its first, at a right angle to the camera's line of sight, so the
    // pair's triangle is exact.
    Eigen::MatrixXf samples(const std::vector<Eigen::Vector3f>& firstSpots,
                            const std::vector<float>& walks) const
    {
        Eigen::MatrixXf input(5, 2 * firstSpots.size());
        for (std::size_t k = 0; k < firstSpots.size(); ++k) {
            const Eigen::Vector3f sight = firstSpots[k] - position;
            const Eigen::Vector3f across = sight.cross(Eigen::Vector3f::UnitZ()).normalized();
            const Eigen::Vector3f second = firstSpots[k] + walks[k] * across;
            const Eigen::Index c = static_cast<Eigen::Index>(2 * k);
            input.block<3, 1>(0, c) = firstSpots[k];
            input.block<2, 1>(3, c) = panTiltDegrees(firstSpots[k]);
            input.block<3, 1>(0, c + 1) = second;
            input.block<2, 1>(3, c + 1) = panTiltDegrees(second);
        }
        return input;
    }
};

// Several metres up, tilted down, turned and slightly rolled.
const Camera mast({4.0F, -2.0F, 6.0F}, 0.6F, 0.3F, 0.05F);

Eigen::MatrixXf mastSamples()
{
    return mast.samples({{10.0F, 3.0F, 0.0F}, {8.0F, -6.0F, 0.5F}, {14.0F, 1.0F, 1.2F}},
                        {3.0F, 4.0F, 2.5F});
}

double degreesBetween(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b)
{
    return a.angularDistance(b) * 180.0 / PI;
}

} // namespace

// ---------------------------------------------------------------------------
// Recovery of a known pose.

TEST(PTZCalibration, RecoversAKnownPoseFromPerpendicularPairs)
{
    PTZCalibration calibration;
    const Pose pose = calibration.calibrate(mastSamples());
    EXPECT_LT((pose.position() - mast.position).norm(), 1e-3F);
    EXPECT_LT(degreesBetween(pose.orientation(), mast.orientation), 0.01);
    EXPECT_EQ(0, pose.stamp());
    EXPECT_LT(calibration.getRmse(), 1e-3F);
    EXPECT_LT(calibration.getAngularError(), 0.01F);

    // The kept fit answers pan and tilt as the camera sees them.
    const Eigen::Vector3f spot(12.0F, -1.0F, 0.3F);
    const Eigen::Vector2f expected = mast.panTiltDegrees(spot) * static_cast<float>(PI / 180.0);
    EXPECT_LT((calibration.getPanTilt(spot) - expected).norm(), 1e-4F);
}

TEST(PTZCalibration, IgnoresRowsBeyondTheFifth)
{
    Eigen::MatrixXf input(6, 6);
    input.topRows(5) = mastSamples();
    input.row(5).setConstant(std::numeric_limits<float>::quiet_NaN());
    PTZCalibration calibration;
    const Pose pose = calibration.calibrate(input);
    EXPECT_LT((pose.position() - mast.position).norm(), 1e-3F);
}

// Angles are wrapped into [0, 360) degrees: whole turns change nothing, so
// pan 370 reads as 10 and -90 as 270.
TEST(PTZCalibration, WholeTurnsOfPanAndTiltChangeNothing)
{
    PTZCalibration reference;
    const Pose expected = reference.calibrate(mastSamples());
    for (const float panTurn : {360.0F, -360.0F, 720.0F}) {
        for (const float tiltTurn : {0.0F, 360.0F, -360.0F}) {
            Eigen::MatrixXf input = mastSamples();
            input.row(3).array() += panTurn;
            input.row(4).array() += tiltTurn;
            PTZCalibration calibration;
            const Pose pose = calibration.calibrate(input);
            EXPECT_LT((pose.position() - expected.position()).norm(), 1e-3F)
                << panTurn << " " << tiltTurn;
            EXPECT_LT(degreesBetween(pose.orientation(), expected.orientation()), 0.01)
                << panTurn << " " << tiltTurn;
        }
    }
}

// Samples on the ground plane leave the sign of the plane's normal to the
// SVD, which then often returns a reflection. The corrected rotation must
// give the true pose for every heading, reflected or not.
TEST(PTZCalibration, CorrectsReflectionsOfPlanarSamples)
{
    int reflections = 0;
    for (int i = 0; i < 40; ++i) {
        const float yaw = -3.0F + 0.15F * static_cast<float>(i);
        const Camera camera({1.0F, 2.0F, 5.0F}, yaw, 0.4F, 0.0F);
        CalibrationLog::instance().clear();
        PTZCalibration calibration;
        const Pose pose = calibration.calibrate(camera.samples(
            {{9.0F, 2.0F, 0.0F}, {6.0F, -5.0F, 0.0F}, {12.0F, 6.0F, 0.0F}}, {3.0F, 2.0F, 4.0F}));
        if (CalibrationLog::instance().contains(
                "debug Rotation matrix is actually a reflection matrix. Need to recalculate.")) {
            ++reflections;
        }
        EXPECT_LT((pose.position() - camera.position).norm(), 1e-3F) << yaw;
        EXPECT_LT(degreesBetween(pose.orientation(), camera.orientation), 0.01) << yaw;
        EXPECT_NEAR(1.0F, pose.orientation().toRotationMatrix().determinant(), 1e-5F) << yaw;
    }
    EXPECT_GT(reflections, 0); // the sweep must reach the corrected branch
}

// ---------------------------------------------------------------------------
// Pan and tilt of a point.

TEST(PTZCalibration, PanTiltSignsForAGivenCameraPose)
{
    PTZCalibration calibration;
    // Before any calibration the transform is the identity.
    EXPECT_EQ(0.0F, calibration.getRmse());
    EXPECT_EQ(0.0F, calibration.getAngularError());
    EXPECT_TRUE(calibration.getPanTilt({3.0F, 0.0F, 0.0F}).isZero());
    EXPECT_NEAR(-PI / 2, calibration.getPanTilt({0.0F, 3.0F, 0.0F})(0), 1e-6);

    Pose cameraPose;
    cameraPose.setPosition(1.0F, 2.0F, 3.0F);
    cameraPose.setOrientationFromExtrinsicYPR(0.4F, -0.2F, 0.1F);
    const auto inLidar = [&cameraPose](float x, float y, float z) {
        return Eigen::Vector3f(cameraPose.orientation() * Eigen::Vector3f(x, y, z) +
                               cameraPose.position());
    };
    const float side = std::atan2(2.0F, 5.0F);
    struct Case
    {
        Eigen::Vector3f cameraFramePoint;
        float pan;
        float tilt;
    };
    const Case cases[] = {
        {{5, 0, 0}, 0.0F, 0.0F},   {{5, 2, 0}, -side, 0.0F},
        {{5, -2, 0}, side, 0.0F},  {{5, 0, 2}, 0.0F, side},
        {{5, 0, -2}, 0.0F, -side}, {{4, 0, 4}, 0.0F, static_cast<float>(PI / 4)},
    };
    for (const Case& c : cases) {
        const Eigen::Vector3f p =
            inLidar(c.cameraFramePoint.x(), c.cameraFramePoint.y(), c.cameraFramePoint.z());
        const Eigen::Vector2f given = calibration.getPanTilt(p, cameraPose);
        EXPECT_NEAR(c.pan, given(0), 1e-5F) << c.cameraFramePoint.transpose();
        EXPECT_NEAR(c.tilt, given(1), 1e-5F) << c.cameraFramePoint.transpose();
        // The pose is kept for the one-argument form.
        EXPECT_TRUE(calibration.getPanTilt(p).isApprox(given)) << c.cameraFramePoint.transpose();
    }
}

// ---------------------------------------------------------------------------
// Rejected fits and refused input.

// Pans of one sample turned away from the truth, in scenes scaled up so that
// the distance error grows too.
TEST(PTZCalibration, ThresholdMessagesNameEachExceededErrorInOrder)
{
    struct Case
    {
        float scale;
        float panError;
        bool rmseExceeded;
        bool angleExceeded;
    };
    const Case cases[] = {
        {1.0F, 20.0F, false, true},
        {10.0F, 20.0F, true, true},
        {30.0F, 3.0F, true, false},
    };
    for (const Case& c : cases) {
        const float s = c.scale;
        Eigen::MatrixXf input = mast.samples(
            {{10.0F * s, 3.0F * s, 0.0F}, {8.0F * s, -6.0F * s, 0.5F}, {14.0F * s, s, 1.2F}},
            {3.0F * s, 4.0F * s, 2.5F * s});
        input(3, 1) += c.panError;
        CalibrationLog::instance().clear();
        PTZCalibration calibration;
        try {
            calibration.calibrate(input);
            ADD_FAILURE() << "accepted at scale " << s;
            continue;
        } catch (const std::runtime_error& e) {
            // The rejected fit's errors stay readable and are the ones named.
            std::ostringstream expected;
            if (c.rmseExceeded) {
                expected << "RMSE calibration error threshold exceeded. Calculated value: "
                         << calibration.getRmse() << " Threshold: 10. ";
            }
            if (c.angleExceeded) {
                expected << "Angular calibration error threshold exceeded. Calculated value: "
                         << calibration.getAngularError() << " Threshold: 5. ";
            }
            EXPECT_EQ(expected.str(), e.what()) << "scale " << s;
            EXPECT_TRUE(CalibrationLog::instance().contains("error " + expected.str()));
        }
        EXPECT_EQ(c.rmseExceeded, calibration.getRmse() > 10.0F) << "scale " << s;
        EXPECT_EQ(c.angleExceeded, calibration.getAngularError() > 5.0F) << "scale " << s;
    }
}

// A pair seen along one direction stands in a tiny angle for zero: the
// camera comes out very far away and the fit fails its thresholds instead of
// dividing by zero.
TEST(PTZCalibration, PairSeenAlongOneDirectionFailsTheThresholds)
{
    Eigen::MatrixXf input = mastSamples();
    input.block<2, 1>(3, 1) = input.block<2, 1>(3, 0);
    PTZCalibration calibration;
    try {
        calibration.calibrate(input);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(0U, std::string(e.what()).find("RMSE calibration error threshold exceeded."))
            << e.what();
    }
    EXPECT_TRUE(std::isfinite(calibration.getRmse()));
}

namespace {

struct RefusalCase
{
    const char* what;
    std::function<Eigen::MatrixXf()> input;
    const char* messagePart;
};

Eigen::MatrixXf withValue(Eigen::Index row, Eigen::Index column, float value)
{
    Eigen::MatrixXf input = mastSamples();
    input(row, column) = value;
    return input;
}

// Six samples on the line through (1, 2, 0) along (2, 1, 0.5), moved off it
// sideways by `offset` times their distance along it, alternately left and right.
Eigen::MatrixXf nearLine(float offset)
{
    Eigen::MatrixXf input = mastSamples();
    const Eigen::Vector3f along(2.0F, 1.0F, 0.5F);
    const Eigen::Vector3f across = along.cross(Eigen::Vector3f::UnitZ()).normalized();
    for (Eigen::Index j = 0; j < input.cols(); ++j) {
        const float t = static_cast<float>(j + 1);
        const float side = (j % 2 == 0 ? 1.0F : -1.0F) * offset * t * along.norm();
        input.block<3, 1>(0, j) = Eigen::Vector3f(1.0F, 2.0F, 0.0F) + t * along + side * across;
    }
    return input;
}

} // namespace

TEST(PTZCalibration, RefusesUnusableInputAndKeepsTheLastFit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const RefusalCase cases[] = {
        {"NaN lidar coordinate", [&] { return withValue(1, 2, nan); }, "not a finite number"},
        {"infinite pan", [&] { return withValue(3, 0, inf); }, "not a finite number"},
        {"negative infinite tilt", [&] { return withValue(4, 5, -inf); }, "not a finite number"},
        {"no columns", [] { return Eigen::MatrixXf(5, 0); }, "in pairs"},
        {"odd number of columns", [] { return Eigen::MatrixXf(mastSamples().leftCols(5)); },
         "in pairs"},
        {"four rows", [] { return Eigen::MatrixXf(mastSamples().topRows(4)); }, "5 rows"},
        {"one pair", [] { return Eigen::MatrixXf(mastSamples().leftCols(2)); }, "one line"},
        {"repeated pair",
         [] {
             Eigen::MatrixXf input(5, 4);
             input << mastSamples().leftCols(2), mastSamples().leftCols(2);
             return input;
         },
         "one line"},
        {"pairs on one line", [] { return nearLine(0.0F); }, "one line"},
        {"pairs within the tolerance of a line", [] { return nearLine(0.002F); }, "one line"},
    };

    PTZCalibration calibration;
    calibration.calibrate(mastSamples());
    const float rmse = calibration.getRmse();
    const float angularError = calibration.getAngularError();
    const Eigen::Vector3f spot(12.0F, -1.0F, 0.3F);
    const Eigen::Vector2f panTilt = calibration.getPanTilt(spot);

    for (const RefusalCase& c : cases) {
        CalibrationLog::instance().clear();
        try {
            calibration.calibrate(c.input());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.messagePart))
                << c.what << ": " << e.what();
            EXPECT_TRUE(CalibrationLog::instance().contains(std::string("error ") + e.what()))
                << c.what;
        }
        EXPECT_EQ(rmse, calibration.getRmse()) << c.what;
        EXPECT_EQ(angularError, calibration.getAngularError()) << c.what;
        EXPECT_EQ(panTilt, calibration.getPanTilt(spot)) << c.what;
    }

    // Beyond the tolerance the samples pass on to the fit (which these, made
    // without a camera, then fail).
    PTZCalibration spread;
    try {
        spread.calibrate(nearLine(0.02F));
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string::npos, std::string(e.what()).find("one line")) << e.what();
    }
}

// Finite input whose arithmetic overflows gives no usable pose: refused
// rather than returned as a success.
TEST(PTZCalibration, RefusesAFitThatIsNotFinite)
{
    Eigen::MatrixXf input = mastSamples();
    input.topRows(3) *= 1e25F;
    PTZCalibration calibration;
    CalibrationLog::instance().clear();
    try {
        calibration.calibrate(input);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("no finite result")) << e.what();
        EXPECT_TRUE(CalibrationLog::instance().contains(std::string("error ") + e.what()));
    }
}
