/*
 * Gathers pairs of points, each with a position and the camera's pan and tilt, computes the
 * camera's pose from them and sends it to the server. Selecting a point fills pointA_ or pointB_
 * and makes currentPoint_ refer to it for editing; updatePTZPointA and updatePTZPointB add the
 * angles, and updateSample stores the pair. tryCalibrate must succeed before calibrationCompleted,
 * which sends resultPose_ and clears the samples. The server's reply is handed back to the GUI
 * thread before it is reported.
 */
#include "ptz/TavrixCalibration.h"

#include "messages/UiMsgStream.h"
#include "tavrix_client/TavrixClient.h"

#include <calibration/PTZCalibration.h>
#include <grpc_client/CommandInterfaceClientPtz.h>
#include <logging_manager/LoggingManager.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <array>
#include <cmath>
#include <exception>
#include <memory>

using korvanta::json::CommandInterfaceClientPtz;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::messaging::UiMsgStream;

namespace tavrix_ui {

namespace {

const char* const ERROR_TITLE = "Camera Calibration Error";

// The server's own refusal: the "reply" field of a JSON reply other than
// "OK". A reply that is no JSON object carries no verdict.
bool refused(const QString& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject()) {
        return false;
    }
    const QJsonValue verdict = document.object().value(QStringLiteral("reply"));
    // {"reply":"busy"} is a refusal, and so is a "reply" that is not a string, since it reads as
    // empty text. An object without the field is not.
    return !verdict.isUndefined() && verdict.toString() != QStringLiteral("OK");
}

} // namespace

TavrixCalibration* TavrixCalibration::instance()
{
    // Created on first use and not deleted here, so it takes no part in the destruction of static
    // objects at exit.
    static TavrixCalibration* const calibration = new TavrixCalibration();
    return calibration;
}

TavrixCalibration::TavrixCalibration()
{
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("Calibration"));
}

TavrixCalibration::~TavrixCalibration() = default;

// Rounds down to three decimals for reading only; the point keeps its full value. 1.2349 reads as
// 1.234 and -1.2341 as -1.235, because floor goes toward minus infinity. Without a selected point
// each coordinate reads 0.0.
double TavrixCalibration::currentCoordinate(double CalibrationPoint::*coordinate) const
{
    if (!currentPoint_) {
        return 0.0;
    }
    return std::floor(currentPoint_->*coordinate * 1000.0) / 1000.0;
}

// Writes straight into pointA_ or pointB_, whichever was selected last. Without a selection the
// value is dropped and no signal is sent.
void TavrixCalibration::setCurrentCoordinate(double CalibrationPoint::*coordinate, double value)
{
    if (!currentPoint_) {
        return;
    }
    currentPoint_->*coordinate = value;
    Q_EMIT pointUpdated();
}

double TavrixCalibration::currentPointX() const { return currentCoordinate(&CalibrationPoint::x); }
double TavrixCalibration::currentPointY() const { return currentCoordinate(&CalibrationPoint::y); }
double TavrixCalibration::currentPointZ() const { return currentCoordinate(&CalibrationPoint::z); }

void TavrixCalibration::setCurrentPointX(double value)
{
    setCurrentCoordinate(&CalibrationPoint::x, value);
}

void TavrixCalibration::setCurrentPointY(double value)
{
    setCurrentCoordinate(&CalibrationPoint::y, value);
}

void TavrixCalibration::setCurrentPointZ(double value)
{
    setCurrentCoordinate(&CalibrationPoint::z, value);
}

void TavrixCalibration::allowInput(bool allow)
{
    cameraInputAllowed_ = allow;
    Q_EMIT allowCameraInput(allow);
}

// Samples are discarded on stopping, not on starting. Camera input is closed in both cases until a
// point is selected.
void TavrixCalibration::startStopCalibration(bool status)
{
    if (!status) {
        samples_.clear();
    }
    allowInput(false);
    Q_EMIT startStopCalibrationChanged(status);
}

// The address of point is kept in currentPoint_, so it must be one of the members and not a
// temporary. Pan and tilt are left alone; they arrive separately through updatePTZPointA and
// updatePTZPointB.
void TavrixCalibration::selectPoint(CalibrationPoint& point, const char* name, double x, double y,
                                    double z)
{
    getLogger().debugStream() << "Point " << name << ": x = " << x << " y = " << y << " z = " << z;
    point.x = x;
    point.y = y;
    point.z = z;
    currentPoint_ = &point;
    allowInput(true);
}

void TavrixCalibration::updateCalibrationPointA(double x, double y, double z)
{
    selectPoint(pointA_, "A", x, y, z);
    Q_EMIT positionSelectedA();
    Q_EMIT pointUpdated();
}

void TavrixCalibration::updateCalibrationPointA(double x, double y)
{
    updateCalibrationPointA(x, y, DEFAULT_POINT_Z);
}

void TavrixCalibration::updateCalibrationPointB(double x, double y, double z)
{
    selectPoint(pointB_, "B", x, y, z);
    Q_EMIT positionSelectedB();
    Q_EMIT pointUpdated();
}

void TavrixCalibration::updateCalibrationPointB(double x, double y)
{
    updateCalibrationPointB(x, y, DEFAULT_POINT_Z);
}

void TavrixCalibration::confirmLastCalibrationPoint() { allowInput(false); }

void TavrixCalibration::firstPointSelectionDone()
{
    Q_EMIT firstPointSelectionDoneChange();
    // Cleared before pointUpdated, so that handlers read 0.0 for each coordinate. pointA_ itself
    // keeps its values for updateSample.
    currentPoint_ = nullptr;
    Q_EMIT pointUpdated();
}

void TavrixCalibration::updateSample()
{
    // The sample holds copies, so both points can be reused for the next pair. Positions and
    // angles of both must be in place by now; later changes do not reach the sample.
    samples_.append({pointA_, pointB_});
    Q_EMIT sampleCreated();
    currentPoint_ = nullptr;
    allowInput(false);
    Q_EMIT pointUpdated();
}

void TavrixCalibration::trackablePointSelectionDone(bool value)
{
    trackableSelected_ = value;
    Q_EMIT sphericalTrackableCreated(value);
}

// An index out of range is ignored. The samples behind the removed one move down by one, so a
// caller removing several should start with the highest index.
void TavrixCalibration::removeCalibrationSample(int index)
{
    if (index >= 0 && index < samples_.size()) {
        samples_.remove(index);
    }
}

bool TavrixCalibration::tryCalibrate()
{
    getLogger().debugStream() << " Calibrate samples count: " << samples_.size();
    // One column per point, with the rows x, y, z, pan and tilt. Three samples make six columns,
    // and the sample at index 1 fills columns 2 and 3.
    Eigen::MatrixXf input(5, 2 * samples_.size());
    const auto fill = [&input](Eigen::Index column, const CalibrationPoint& point) {
        input(0, column) = static_cast<float>(point.x);
        input(1, column) = static_cast<float>(point.y);
        input(2, column) = static_cast<float>(point.z);
        input(3, column) = static_cast<float>(point.pan);
        input(4, column) = static_cast<float>(point.tilt);
    };
    for (int k = 0; k < samples_.size(); ++k) {
        fill(2 * k, samples_[k].pointA);
        fill(2 * k + 1, samples_[k].pointB);
    }
    try {
        korvanta::PTZCalibration calibration;
        // When calibrate throws, the assignment does not happen: resultPose_ keeps its earlier
        // value and samples_ stays filled, so the operator can change the samples and try again.
        resultPose_ = calibration.calibrate(input);
    } catch (const std::exception& e) {
        UiMsgStream message(this, 2, false);
        message.title() << ERROR_TITLE;
        message.text() << e.what();
        return false;
    }
    return true;
}

// Uses resultPose_ as the last successful tryCalibrate left it and does not check that there was
// one, so call it only after tryCalibrate returned true.
void TavrixCalibration::calibrationCompleted()
{
    const Eigen::Vector3f& where = resultPose_.position();
    const Eigen::Vector3f ypr = resultPose_.toRotationExtrinsicYPR();
    const std::array<double, 3> position{where.x(), where.y(), where.z()};
    const std::array<double, 3> orientation{ypr.x(), ypr.y(), ypr.z()};
    const std::stringstream command = CommandInterfaceClientPtz().to_json_addCameraCalibration(
        ip_.toUtf8().toStdString(), position, orientation);
    getLogger().debugStream() << "Completed "
                              << "pos = " << position[0] << ", " << position[1] << ", "
                              << position[2];
    getLogger().debugStream() << "Completed "
                              << "ypr = " << orientation[0] << ", " << orientation[1] << ", "
                              << orientation[2];

    // Before the first connect there is no client: the command is dropped
    // as on a connection that is not ready.
    if (TavrixClient* client = TavrixClient::getInstance()) {
        // The reply arrives on a command-client thread; the model is
        // process-wide, but a test may build its own, hence the guard.
        auto guard = std::make_shared<QPointer<TavrixCalibration>>(this);
        // reply is only a reference here and may be gone when the posted function runs, so the
        // inner lambda captures a copy.
        client->sendJsonMessage(command, [guard](const QString& reply, bool error) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) {
                return;
            }
            // Posting to the application object moves the work to its thread, where the guard can
            // be read without racing the model's destruction.
            QMetaObject::invokeMethod(
                app,
                [guard, reply, error] {
                    if (TavrixCalibration* calibration = guard->data()) {
                        calibration->reportReply(reply, error);
                    }
                },
                Qt::QueuedConnection);
        });
    } else {
        getLogger().warnStream() << "Camera calibration for " << ip_.toStdString()
                                 << " not sent: no server connection";
    }
    // Cleared whether or not the command was sent, so the next calibration begins without samples.
    samples_.clear();
}

void TavrixCalibration::reportReply(const QString& reply, bool error)
{
    getLogger().debugStream() << "JSON reply::calibrationCompleted:" << reply.toStdString();
    // error covers a failed call and refused() a call that arrived but was turned down. A reply
    // without error that is no JSON object is only logged.
    if (error || refused(reply)) {
        UiMsgStream message(this, 2, false);
        message.title() << ERROR_TITLE;
        message.text() << reply;
    }
}

void TavrixCalibration::setIpString(const QString& ip) { ip_ = ip; }

void TavrixCalibration::setCameraName(const QString& name)
{
    cameraName_ = name;
    Q_EMIT cameraNameUpdated(name);
}

void TavrixCalibration::setUserNamePassword(const QString& userName, const QString& password)
{
    userName_ = userName;
    password_ = password;
}

// Sets the angles of point A whichever point is selected, and has to run before updateSample
// copies the pair. The zoom is only logged, as the calibration input has no row for it.
void TavrixCalibration::updatePTZPointA(double p, double t, double z)
{
    getLogger().debugStream() << "updatePTZPointA p = " << p << " t = " << t << " z = " << z;
    pointA_.pan = p;
    pointA_.tilt = t;
}

void TavrixCalibration::updatePTZPointB(double p, double t, double z)
{
    getLogger().debugStream() << "updatePTZPointB p = " << p << " t = " << t << " z = " << z;
    pointB_.pan = p;
    pointB_.tilt = t;
}

} // namespace tavrix_ui
