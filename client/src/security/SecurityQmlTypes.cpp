/*
 * Makes three C++ singletons available to QML, each through a callback that the engine runs when
 * it first needs the object, not at registration.
 */
#include "security/SecurityQmlTypes.h"

#include "qml/QmlModule.h"
#include "security/CredentialRulesCheck.h"
#include "security/HttpClient.h"
#include "security/SensorCredentialsControl.h"

using namespace qml_module;

void registerSecurityQmlTypes()
{
    qmlRegisterSingletonType<korvanta::tavrix::http_client::HttpClient>(
        NAME, MAJOR, MINOR, "HTTP_Client", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return nativeOwned(korvanta::tavrix::http_client::HttpClient::instance());
        });
    // Stateless: each engine has its own, and deletes it.
    qmlRegisterSingletonType<korvanta::tavrix::http_client::CredentialRulesCheck>(
        NAME, MAJOR, MINOR, "CredentialRules", [](QQmlEngine*, QJSEngine*) -> QObject* {
            return new korvanta::tavrix::http_client::CredentialRulesCheck();
        });
    qmlRegisterSingletonType<korvanta::qml::SensorCredentialsControl>(
        NAME, MAJOR, MINOR, "SecuredSensors", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // The control is one process-wide object whose staged edits are shared by all engines,
            // so no engine may delete it.
            return nativeOwned(korvanta::qml::SensorCredentialsControl::instance());
        });
}
