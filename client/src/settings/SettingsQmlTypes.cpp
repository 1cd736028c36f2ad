/*
 * Exposes the process-wide settings instance to QML, so scripts and native code share one object.
 */
#include "settings/SettingsQmlTypes.h"

#include "qml/QmlModule.h"
#include "settings/TavrixVisualizerSettings.h"

using namespace qml_module;

void registerSettingsQmlTypes()
{
    qmlRegisterSingletonType<korvanta::TavrixVisualizerSettings>(
        NAME, MAJOR, MINOR, "UISettings", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // A QML engine deletes singletons it owns, and this instance has to outlive the
            // engine.
            return nativeOwned(korvanta::TavrixVisualizerSettings::getInstance());
        });
}
