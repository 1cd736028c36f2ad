#pragma once

#include <core/Pose.h>
#include <logging_manager/LoggedComponent.h>

#include <QObject>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace tavrix_ui {

// A spot the operator stood at: lidar x, y, z in metres and the camera's
// pan and tilt in degrees when turned onto it.
struct CalibrationPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double pan = 0.0;
    double tilt = 0.0;
};

struct CalibrationSample
{
    CalibrationPoint pointA;
    CalibrationPoint pointB;
};

// The PTZ calibration model (QML singleton "CalibrationCtxt"): the camera
// being calibrated, the two spots of the sample being taken, the finished
// samples and the last fitted pose, which it sends to the server as the
// camera's new position and orientation. GUI thread only.
class TavrixCalibration : public QObject, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(bool cameraInputAllowed READ cameraInputAllowed NOTIFY allowCameraInput)
    Q_PROPERTY(bool cameraViewSuggestionEnabled READ cameraViewSuggestionEnabled NOTIFY
                   sphericalTrackableCreated)
    Q_PROPERTY(bool currentPointEnabled READ currentPointEnabled NOTIFY pointUpdated)
    Q_PROPERTY(double currentPointX READ currentPointX WRITE setCurrentPointX NOTIFY pointUpdated)
    Q_PROPERTY(double currentPointY READ currentPointY WRITE setCurrentPointY NOTIFY pointUpdated)
    Q_PROPERTY(double currentPointZ READ currentPointZ WRITE setCurrentPointZ NOTIFY pointUpdated)
    Q_PROPERTY(QString cameraName READ getCameraName WRITE setCameraName NOTIFY cameraNameUpdated)

public:
    // The height a two-coordinate point is taken at: about a standing
    // person's chest, where the camera is aimed.
    static constexpr double DEFAULT_POINT_Z = 1.5;

    // The process-wide model, created on first use without a parent.
    static TavrixCalibration* instance();

    TavrixCalibration();
    ~TavrixCalibration() override;

    bool cameraInputAllowed() const { return cameraInputAllowed_; }
    bool cameraViewSuggestionEnabled() const { return cameraInputAllowed_ && !trackableSelected_; }
    bool currentPointEnabled() const { return currentPoint_ != nullptr; }
    double currentPointX() const;
    double currentPointY() const;
    double currentPointZ() const;
    void setCurrentPointX(double value);
    void setCurrentPointY(double value);
    void setCurrentPointZ(double value);

    Q_INVOKABLE void startStopCalibration(bool status);
    Q_INVOKABLE void updateCalibrationPointA(double x, double y, double z);
    Q_INVOKABLE void updateCalibrationPointA(double x, double y);
    Q_INVOKABLE void confirmLastCalibrationPoint();
    Q_INVOKABLE void updateCalibrationPointB(double x, double y, double z);
    Q_INVOKABLE void updateCalibrationPointB(double x, double y);
    Q_INVOKABLE void calibrationCompleted();
    Q_INVOKABLE bool tryCalibrate();
    Q_INVOKABLE void removeCalibrationSample(int index);
    Q_INVOKABLE void updateSample();
    Q_INVOKABLE void trackablePointSelectionDone(bool value);
    Q_INVOKABLE void setIpString(const QString& ip);
    Q_INVOKABLE void setCameraName(const QString& name);
    Q_INVOKABLE void setUserNamePassword(const QString& userName, const QString& password);
    Q_INVOKABLE void updatePTZPointA(double p, double t, double z);
    Q_INVOKABLE void updatePTZPointB(double p, double t, double z);
    Q_INVOKABLE void firstPointSelectionDone();
    Q_INVOKABLE QString getIPName() const { return ip_; }
    Q_INVOKABLE QString getCameraName() const { return cameraName_; }
    Q_INVOKABLE QString getUserName() const { return userName_; }
    Q_INVOKABLE QString getPassword() const { return password_; }

    const CalibrationPoint& pointA() const { return pointA_; }
    const CalibrationPoint& pointB() const { return pointB_; }
    const QVector<CalibrationSample>& samples() const { return samples_; }
    const korvanta::Pose& resultPose() const { return resultPose_; }

Q_SIGNALS:
    void allowCameraInput(bool allow);
    void pointUpdated();
    void firstPointSelectionDoneChange();
    void sphericalTrackableCreated(bool status);
    void positionSelectedA();
    void positionSelectedB();
    void sampleCreated();
    void startStopCalibrationChanged(bool status);
    void cameraNameUpdated(QString name);

private:
    void allowInput(bool allow);
    // Makes point (A or B, named so in the log) the selected one at x, y, z.
    void selectPoint(CalibrationPoint& point, const char* name, double x, double y, double z);
    void setCurrentCoordinate(double CalibrationPoint::*coordinate, double value);
    double currentCoordinate(double CalibrationPoint::*coordinate) const;
    // GUI thread: a refused or lost calibration becomes an operator message.
    void reportReply(const QString& reply, bool error);

    korvanta::Pose resultPose_;
    CalibrationPoint pointA_;
    CalibrationPoint pointB_;
    CalibrationPoint* currentPoint_ = nullptr;
    QVector<CalibrationSample> samples_;
    QString ip_;
    QString cameraName_;
    QString password_;
    QString userName_;
    bool cameraInputAllowed_ = false;
    bool trackableSelected_ = false;
};

} // namespace tavrix_ui
