/*
 * The callback hands QML the same process-wide object that C++ code gets from getInstance(), not a
 * second model.
 */
#include "messages/MessagesQmlTypes.h"

#include "messages/StatusBarMessageModel.h"
#include "qml/QmlModule.h"

using namespace qml_module;

void registerMessagesQmlTypes()
{
    qmlRegisterSingletonType<StatusBarMessageModel>(
        NAME, MAJOR, MINOR, "StatusBarMessageModel", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(StatusBarMessageModel::getInstance());
        });
}
