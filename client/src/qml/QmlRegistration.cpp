/*
 * Gathers the client's QML registration behind one call. Each feature folder registers its own
 * types through a function declared in its header, and two singletons that are QML documents are
 * added by resource URL. A new feature folder reaches QML once its header is included here and its
 * function joins the list.
 */
#include "qml/QmlRegistration.h"

#include "messages/MessagesQmlTypes.h"
#include "ptz/PtzQmlTypes.h"
#include "scene/SceneQmlTypes.h"
#include "security/SecurityQmlTypes.h"
#include "server_config/ServerConfigQmlTypes.h"
#include "server_context/ServerContextQmlTypes.h"
#include "settings/SettingsQmlTypes.h"
#include "utils/UtilsQmlTypes.h"
#include "video/VideoQmlTypes.h"
#include "zones/ZonesQmlTypes.h"

#include <QQmlEngine>
#include <QUrl>

void registerQmlTypes()
{
    registerSceneQmlTypes();
    registerServerContextQmlTypes();
    registerServerConfigQmlTypes();
    registerPtzQmlTypes();
    registerZonesQmlTypes();
    registerMessagesQmlTypes();
    registerSettingsQmlTypes();
    registerSecurityQmlTypes();
    registerUtilsQmlTypes();
    registerVideoQmlTypes();

    // Singletons written in QML, shared by every screen that imports their folder.
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/gui/qml/Theme/Theme.qml")), "", 1, 0,
                             "Theme");
    qmlRegisterSingletonType(
        QUrl(QStringLiteral("qrc:/gui/qml/PTZCameraViewHost/PTZCameraViewHost.qml")), "", 1, 0,
        "PTZCameraViewHost");
}
