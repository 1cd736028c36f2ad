#pragma once

#include <QObject>
#include <QString>

class TavrixRootEntity;

namespace tavrix_ui {

// Placeholder of the PTZ calibration model (QML singleton "CalibrationCtxt"):
// only the camera getters the main form calls; no camera is being
// calibrated, so all are empty. The PTZ camera subsystem replaces this class
// in place.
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

private:
    TavrixCalibration();
};

} // namespace tavrix_ui
