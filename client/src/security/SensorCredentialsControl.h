#pragma once

#include <QMap>
#include <QObject>
#include <QString>

namespace korvanta::qml {

// The client's model of the lidars' own credentials (QML singleton
// "SecuredSensors"): the lidars of the connected server, rebuilt whenever the
// server's lidar list changes.
//
// PLACEHOLDER for the rest of the control: the secured and authentication
// flags, the staged edits, the vault import and the credential commands (and
// with them `sensorNameList`) are still to come.
//
// GUI thread only.
class SensorCredentialsControl : public QObject
{
    Q_OBJECT

public:
    // The process-wide control, created on first use without a parent.
    static SensorCredentialsControl* instance();

    // Rebuilds the lidar list from a map of sensor address to lidar name
    // (PTZ cameras left out); emits sensorNameListChanged.
    void updateSensorNames(const QMap<QString, QString>& namesByAddress);

    // The lidars by address: their names.
    QMap<QString, QString> sensorNames() const { return sensors_; }

Q_SIGNALS:
    void sensorNameListChanged();

private:
    SensorCredentialsControl();

    QMap<QString, QString> sensors_;
};

} // namespace korvanta::qml
