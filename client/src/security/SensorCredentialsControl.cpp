#include "security/SensorCredentialsControl.h"

namespace korvanta::qml {

SensorCredentialsControl* SensorCredentialsControl::instance()
{
    static SensorCredentialsControl* const control = new SensorCredentialsControl();
    return control;
}

SensorCredentialsControl::SensorCredentialsControl() = default;

} // namespace korvanta::qml
