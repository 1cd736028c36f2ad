#pragma once

#include <QObject>
#include <QString>

namespace korvanta::tavrix::http_client {

// The credential rules for the screens: whether a typed user name or password
// already meets them, so that a form shows the rules only while it does not.
// Holds nothing; any thread.
class CredentialRulesCheck : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE bool userNameMeetsRules(const QString& userName) const;
    // A password also must not contain userName (when not empty).
    Q_INVOKABLE bool passwordMeetsRules(const QString& password, const QString& userName) const;
};

} // namespace korvanta::tavrix::http_client
