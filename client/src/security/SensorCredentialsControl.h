#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

namespace korvanta::qml {

// Placeholder of the sensor credentials control (QML singleton
// "SecuredSensors"). It only records the sensor name maps it is handed, so
// that the server context's hand-over can be checked. The users and
// security subsystem replaces this class in place.
class SensorCredentialsControl : public QObject
{
    Q_OBJECT

public:
    // The process-wide control, created on first use without a parent.
    static SensorCredentialsControl* instance();

    // Rebuilds the sensor credential list from a map of sensor address to
    // sensor name.
    void updateSensorNames(const QMap<QString, QString>& namesByAddress);

    // The recorded maps, oldest first; the record is emptied.
    QList<QMap<QString, QString>> takeSensorNameUpdates();

private:
    SensorCredentialsControl();

    std::mutex lock_;
    QList<QMap<QString, QString>> updates_;
};

} // namespace korvanta::qml
