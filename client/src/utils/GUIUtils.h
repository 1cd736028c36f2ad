#pragma once

#include <QObject>
#include <QString>

namespace utils {

// Address helpers for the screens' address fields, offered to QML as the
// singleton "Utils" and used directly by native code (one shared instance).
//
// Texts that are neither an address literal nor a resolvable host name are
// answered like any other invalid address: false for the tests, an empty
// text for the conversions. A text made only of digits and dots is an
// IPv4 address or nothing: the system resolver would read "10.0" or
// "192.168.001.010" as some other host, so such texts are never resolved.
//
// The conversions block on the system resolver for host names; call them
// on the GUI thread only.
class GUIUtils : public QObject
{
    Q_OBJECT

public:
    // Created on first use, without a parent; lives until the process ends.
    static GUIUtils* getInstance();

    Q_INVOKABLE bool isIPv4(const QString& ip) const;
    Q_INVOKABLE bool isIPv6(const QString& ip) const;
    Q_INVOKABLE QString unoptimizeIPv6(const QString& ip) const;
    Q_INVOKABLE QString toIPv6WithBrackets(const QString& ip) const;
    Q_INVOKABLE QString toIPv6WithOutBrackets(const QString& ip) const;
    // Square brackets are removed before the address is read.
    Q_INVOKABLE QString simplifyIPv4Address(const QString& ip) const;
    Q_INVOKABLE QString simplifyIPAddressFormat(const QString& ip) const;
    Q_INVOKABLE QString splitIPaddressFromString(const QString& ip) const;
    Q_INVOKABLE QString splitPortFromString(const QString& ip) const;
    // Literals only (never resolves); square brackets are removed first.
    Q_INVOKABLE bool isIPAddress(const QString& host) const;

private:
    explicit GUIUtils(QObject* parent = nullptr);
};

} // namespace utils
