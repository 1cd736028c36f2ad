#include "server_context/ServerContextQmlTypes.h"

#include "qml/QmlModule.h"
#include "server_context/PointcloudContext.h"
#include "server_context/TavrixPointcloudContext.h"

using namespace qml_module;

void registerServerContextQmlTypes()
{
    qmlRegisterType<TavrixPointcloudContext>(NAME, MAJOR, MINOR, "PointcloudContext");
    // The geometries' "context" property is typed by the base.
    qmlRegisterAnonymousType<PointcloudContext>(NAME, MAJOR);
}
