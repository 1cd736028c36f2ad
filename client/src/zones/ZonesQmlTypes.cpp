/*
 * Makes two C++ singletons available to QML by name; each lambda runs when an engine first needs
 * its type, not at registration.
 */
#include "zones/ZonesQmlTypes.h"

#include "qml/QmlModule.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <QMetaType>

using namespace qml_module;

void registerZonesQmlTypes()
{
    qmlRegisterSingletonType<tavrix_ui::TavrixCounterLines>(
        NAME, MAJOR, MINOR, "CounterLineContext", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // An engine deletes what a provider returns unless the object is marked C++-owned.
            return nativeOwned(tavrix_ui::TavrixCounterLines::instance());
        });
    qmlRegisterSingletonType<tavrix_ui::ZoneBackend>(
        NAME, MAJOR, MINOR, "Zone", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // Runs again harmlessly for each further engine.
            qRegisterMetaType<tavrix_ui::ZoneBackend::Type>("Zone::Type");
            return nativeOwned(tavrix_ui::ZoneBackend::instance());
        });
}
