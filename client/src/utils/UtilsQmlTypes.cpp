/*
 * Offers the address helper and the validator to QML; the singleton's factory hands over the same
 * instance that native code uses.
 */
#include "utils/UtilsQmlTypes.h"

#include "qml/QmlModule.h"
#include "utils/GUIUtils.h"
#include "utils/IPv4v6Validator.h"

using namespace qml_module;

void registerUtilsQmlTypes()
{
    qmlRegisterSingletonType<utils::GUIUtils>(
        NAME, MAJOR, MINOR, "Utils", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(utils::GUIUtils::getInstance());
        });
    qmlRegisterType<utils::IPv4v6Validator>(NAME, MAJOR, MINOR, "IPv4v6Validator");
}
