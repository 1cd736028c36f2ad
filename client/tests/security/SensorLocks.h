#pragma once

#include "security/SensorCredentialsControl.h"

#include <QObject>
#include <QStringList>

// The control's lidars as the lock column shows them: each name, then
// "+secured" for a closed lock and "+failed" for a red one.
inline QStringList sensorLocks(korvanta::qml::SensorCredentialsControl& control)
{
    QStringList out;
    for (QObject* object : control.sensorNameList()) {
        out << object->property("name").toString() +
                   (object->property("secured").toBool() ? "+secured" : "") +
                   (object->property("authFailed").toBool() ? "+failed" : "");
    }
    return out;
}
