#include "qml/QmlRegistration.h"

#include "messages/StatusBarMessageModel.h"
#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "ptz/PtzCameraControl.h"
#include "ptz/TavrixCalibration.h"
#include "scene/ColorPickerModel.h"
#include "scene/CommonGeometry.h"
#include "scene/GridGeometry.h"
#include "scene/PointcloudGeometry.h"
#include "scene/Tavrix3DShapeZone.h"
#include "scene/TavrixRootEntity.h"
#include "scene/TavrixUIColorItem.h"
#include "security/HttpClient.h"
#include "security/SensorCredentialsControl.h"
#include "server_config/ServerInfoModel.h"
#include "server_config/SettingsModel.h"
#include "server_config/SimplifiedSettingsModel.h"
#include "server_context/TavrixPointcloudContext.h"
#include "settings/TavrixVisualizerSettings.h"
#include "utils/GUIUtils.h"
#include "utils/IPv4v6Validator.h"
#include "video/VideoQmlTypes.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <QMetaType>
#include <QQmlEngine>
#include <QUrl>

namespace {

constexpr const char* MODULE = "Korvanta";

// The singletons are shared with native code: the engine must never delete
// them when it goes away.
template <typename T>
QObject* nativeOwned(T* instance)
{
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

} // namespace

void registerQmlTypes()
{
    qmlRegisterType<PointcloudGeometry>(MODULE, 1, 0, "PointcloudGeometry");
    qmlRegisterType<CommonGeometry>(MODULE, 1, 0, "CommonGeometry");
    qmlRegisterType<GridGeometry>(MODULE, 1, 0, "GridGeometry");
    qmlRegisterType<TavrixRootEntity>(MODULE, 1, 0, "RootEntity");
    qmlRegisterType<TavrixPointcloudContext>(MODULE, 1, 0, "PointcloudContext");
    qmlRegisterAnonymousType<PointcloudContext>(MODULE, 1);
    qmlRegisterType<ServerInfoModel>(MODULE, 1, 0, "ServerInfoModel");
    qmlRegisterType<SettingsModel>(MODULE, 1, 0, "SettingsModel");
    qmlRegisterType<SimplifiedSettingsModel>(MODULE, 1, 0, "SimplifiedSettingsModel");
    qmlRegisterType<tavrix_ui::PtzCameraControl>(MODULE, 1, 0, "PtzCameraControl");
    qmlRegisterType<camera_data_model::DeviceInfoUpdateEntry>(MODULE, 1, 0, "CameraConfigUpdateEntry");
    qmlRegisterType<TavrixUIColorItem>(MODULE, 1, 0, "ColorItem");
    qmlRegisterType<Tavrix3DShapeZone>(MODULE, 1, 0, "ZoneShape");

    qmlRegisterSingletonType<tavrix_ui::TavrixCalibration>(MODULE, 1, 0, "CalibrationCtxt",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(tavrix_ui::TavrixCalibration::instance()); });
    qmlRegisterSingletonType<tavrix_ui::TavrixCounterLines>(MODULE, 1, 0, "CounterLineContext",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(tavrix_ui::TavrixCounterLines::instance()); });
    qmlRegisterSingletonType<StatusBarMessageModel>(MODULE, 1, 0, "StatusBarMessageModel",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(StatusBarMessageModel::getInstance()); });
    qmlRegisterSingletonType<tavrix_ui::ColorPickerModel>(MODULE, 1, 0, "ColorPickerModel",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(tavrix_ui::ColorPickerModel::instance()); });
    qmlRegisterSingletonType<tavrix_ui::ZoneBackend>(MODULE, 1, 0, "Zone", [](QQmlEngine*, QJSEngine*) -> QObject* {
        qRegisterMetaType<tavrix_ui::ZoneBackend::Type>("Zone::Type");
        return nativeOwned(tavrix_ui::ZoneBackend::instance());
    });
    qmlRegisterSingletonType<camera_data_model::DeviceInfo>(MODULE, 1, 0, "CameraDevInfo",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(camera_data_model::DeviceInfo::instance()); });
    qmlRegisterSingletonType<korvanta::TavrixVisualizerSettings>(MODULE, 1, 0, "UISettings",
        [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(korvanta::TavrixVisualizerSettings::getInstance());
        });

    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/gui/qml/Theme/Theme.qml")), "", 1, 0, "Theme");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/gui/qml/PTZCameraViewHost/PTZCameraViewHost.qml")), "", 1,
        0, "PTZCameraViewHost");

    qmlRegisterSingletonType<korvanta::tavrix::http_client::HttpClient>(MODULE, 1, 0, "HTTP_Client",
        [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(korvanta::tavrix::http_client::HttpClient::instance());
        });
    qmlRegisterSingletonType<utils::GUIUtils>(MODULE, 1, 0, "Utils",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return nativeOwned(utils::GUIUtils::getInstance()); });
    qmlRegisterSingletonType<korvanta::qml::SensorCredentialsControl>(MODULE, 1, 0, "SecuredSensors",
        [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(korvanta::qml::SensorCredentialsControl::instance());
        });
    qmlRegisterType<utils::IPv4v6Validator>(MODULE, 1, 0, "IPv4v6Validator");

    registerVideoQmlTypes();
}
