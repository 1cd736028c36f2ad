#include "security/SensorCredentialsControl.h"

#include <utility>

namespace korvanta::qml {

SensorCredentialsControl* SensorCredentialsControl::instance()
{
    static SensorCredentialsControl* const control = new SensorCredentialsControl();
    return control;
}

SensorCredentialsControl::SensorCredentialsControl() = default;

void SensorCredentialsControl::updateSensorNames(const QMap<QString, QString>& namesByAddress)
{
    std::lock_guard<std::mutex> guard(lock_);
    updates_.append(namesByAddress);
}

QList<QMap<QString, QString>> SensorCredentialsControl::takeSensorNameUpdates()
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(updates_, {});
}

} // namespace korvanta::qml
