/*
 * Makes two types that QML can create and two singletons known to the QML engine. The singleton
 * callbacks hand out the instance() objects that C++ code uses too; they pass through nativeOwned
 * because an engine by default takes ownership of what such a callback returns.
 */
#include "ptz/PtzQmlTypes.h"

#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "ptz/PtzCameraControl.h"
#include "ptz/TavrixCalibration.h"
#include "qml/QmlModule.h"

using namespace qml_module;

void registerPtzQmlTypes()
{
    qmlRegisterType<tavrix_ui::PtzCameraControl>(NAME, MAJOR, MINOR, "PtzCameraControl");
    qmlRegisterType<camera_data_model::DeviceInfoUpdateEntry>(NAME, MAJOR, MINOR,
                                                              "CameraConfigUpdateEntry");
    qmlRegisterSingletonType<tavrix_ui::TavrixCalibration>(
        NAME, MAJOR, MINOR, "CalibrationCtxt", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(tavrix_ui::TavrixCalibration::instance());
        });
    qmlRegisterSingletonType<camera_data_model::DeviceInfo>(
        NAME, MAJOR, MINOR, "CameraDevInfo", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(camera_data_model::DeviceInfo::instance());
        });
}
