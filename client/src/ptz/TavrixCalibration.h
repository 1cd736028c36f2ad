#pragma once

#include <QObject>
#include <QString>
#include <QVector3D>

class TavrixRootEntity;

namespace tavrix_ui {

// PLACEHOLDER of the PTZ calibration model (QML singleton "CalibrationCtxt"):
// the camera getters the main form calls (no camera is being calibrated, so
// all are empty) and the members the 3-D view uses while picking calibration
// points: the points A and B it sets, the sample removal it asks for, and the
// signals it answers. No samples are kept and nothing is calibrated or sent.
// The PTZ camera subsystem replaces this class in place.
class TavrixCalibration : public QObject
{
    Q_OBJECT

public:
    // The process-wide model, created on first use without a parent.
    static TavrixCalibration* instance();

    // The scene root under which the calibration markers stand; set by the
    // root when it is built, cleared when it is destroyed.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    Q_INVOKABLE QString getIPName() const { return QString(); }
    Q_INVOKABLE QString getCameraName() const { return QString(); }
    Q_INVOKABLE QString getUserName() const { return QString(); }
    Q_INVOKABLE QString getPassword() const { return QString(); }

    // The clicked point in metres, lidar frame.
    Q_INVOKABLE void updateCalibrationPointA(double x, double y, double z);
    Q_INVOKABLE void updateCalibrationPointB(double x, double y, double z);
    // Only recorded: the placeholder keeps no samples.
    Q_INVOKABLE void removeCalibrationSample(int index);

    QVector3D pointA() const { return pointA_; }
    QVector3D pointB() const { return pointB_; }
    int lastRemovedSample() const { return lastRemovedSample_; }

Q_SIGNALS:
    void sphericalTrackableCreated(bool status);
    void sampleCreated();
    void startStopCalibrationChanged(bool status);

private:
    TavrixCalibration();

    QVector3D pointA_;
    QVector3D pointB_;
    int lastRemovedSample_ = -1;
};

} // namespace tavrix_ui
