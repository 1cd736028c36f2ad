/*
 * Makes the scene's C++ classes available to QML under one module name and version, after settling
 * where Qt3D sets up its nodes.
 */
#include "scene/SceneQmlTypes.h"

#include "qml/QmlModule.h"
#include "scene/ColorPickerModel.h"
#include "scene/CommonGeometry.h"
#include "scene/DrawOnDemand.h"
#include "scene/GridGeometry.h"
#include "scene/NodeSetUpThread.h"
#include "scene/PointcloudGeometry.h"
#include "scene/Tavrix3DShapeZone.h"
#include "scene/TavrixRootEntity.h"
#include "scene/TavrixUIColorItem.h"

using namespace qml_module;

void registerSceneQmlTypes()
{
    // Comes before the registrations, so it is in force before QML can create one of these types.
    scene::keepNodeSetUpOnGuiThread();
    qmlRegisterType<PointcloudGeometry>(NAME, MAJOR, MINOR, "PointcloudGeometry");
    qmlRegisterType<CommonGeometry>(NAME, MAJOR, MINOR, "CommonGeometry");
    qmlRegisterType<GridGeometry>(NAME, MAJOR, MINOR, "GridGeometry");
    qmlRegisterType<DrawOnDemand>(NAME, MAJOR, MINOR, "DrawOnDemand");
    // In QML the name RootEntity means this derived class, not the C++ base called RootEntity.
    qmlRegisterType<TavrixRootEntity>(NAME, MAJOR, MINOR, "RootEntity");
    qmlRegisterType<TavrixUIColorItem>(NAME, MAJOR, MINOR, "ColorItem");
    qmlRegisterType<Tavrix3DShapeZone>(NAME, MAJOR, MINOR, "ZoneShape");
    qmlRegisterSingletonType<tavrix_ui::ColorPickerModel>(
        NAME, MAJOR, MINOR, "ColorPickerModel", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // Runs when QML first needs the singleton.
            return nativeOwned(tavrix_ui::ColorPickerModel::instance());
        });
}
