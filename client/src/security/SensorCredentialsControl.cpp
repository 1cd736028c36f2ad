#include "security/SensorCredentialsControl.h"

#include <QtDebug>

namespace korvanta::qml {

SensorCredentialsControl* SensorCredentialsControl::instance()
{
    static SensorCredentialsControl* const control = new SensorCredentialsControl();
    return control;
}

SensorCredentialsControl::SensorCredentialsControl() = default;

void SensorCredentialsControl::updateSensorNames(const QMap<QString, QString>& namesByAddress)
{
    qDebug() << "GetSensorsUnsecured";
    sensors_ = namesByAddress;
    Q_EMIT sensorNameListChanged();
}

} // namespace korvanta::qml
