#pragma once

#include <QObject>

namespace korvanta::qml {

// Placeholder of the sensor credentials control (QML singleton
// "SecuredSensors"): no members yet. The users and security subsystem
// replaces this class in place.
class SensorCredentialsControl : public QObject
{
    Q_OBJECT

public:
    // The process-wide control, created on first use without a parent.
    static SensorCredentialsControl* instance();

private:
    SensorCredentialsControl();
};

} // namespace korvanta::qml
