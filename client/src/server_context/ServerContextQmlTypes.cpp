#include "server_context/ServerContextQmlTypes.h"

#include "qml/QmlModule.h"
#include "server_context/PointcloudContext.h"
#include "server_context/TavrixPointcloudContext.h"

using namespace qml_module;

void registerServerContextQmlTypes()
{
    qmlRegisterType<TavrixPointcloudContext>(NAME, MAJOR, MINOR, "PointcloudContext");
    // QML reads properties typed by the base (the geometries' "context").
    qmlRegisterAnonymousType<PointcloudContext>(NAME, MAJOR);
}
