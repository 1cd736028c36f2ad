/*
 * Makes three model classes creatable in QML; the calls must run before an engine loads a document
 * that uses them.
 */
#include "server_config/ServerConfigQmlTypes.h"

#include "qml/QmlModule.h"
#include "server_config/ServerInfoModel.h"
#include "server_config/SettingsModel.h"
#include "server_config/SimplifiedSettingsModel.h"

using namespace qml_module;

void registerServerConfigQmlTypes()
{
    qmlRegisterType<ServerInfoModel>(NAME, MAJOR, MINOR, "ServerInfoModel");
    qmlRegisterType<SettingsModel>(NAME, MAJOR, MINOR, "SettingsModel");
    qmlRegisterType<SimplifiedSettingsModel>(NAME, MAJOR, MINOR, "SimplifiedSettingsModel");
}
