#include "utils/GUIUtils.h"

#include <core/IpFormat.h>

#include <stdexcept>
#include <string>

using korvanta::ip_format::ConvertIP;

namespace utils {
namespace {

std::string toUtf8(const QString& text) { return text.toStdString(); }

QString withoutBrackets(QString text)
{
    text.remove(QLatin1Char('['));
    text.remove(QLatin1Char(']'));
    return text;
}

// The resolver's number parser accepts short ("10.0" = 10.0.0.0), octal
// ("010" = 8) and single-number forms that the strict literal parser refuses.
// Nothing made only of digits and dots is a host name, so such a text is
// handed on only when it is a proper dotted literal. An empty text belongs
// here as well: the resolver answers it with the loopback address.
bool isRefusedNumericText(const std::string& text)
{
    if (text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    return !ConvertIP::isIPAddress(text);
}

bool testAddress(const std::string& text, bool (*test)(const std::string&))
{
    if (isRefusedNumericText(text)) {
        return false;
    }
    try {
        return test(text);
    } catch (const std::exception&) {
        return false;
    }
}

// An unresolvable or refused text gives an empty text, never an exception:
// an exception thrown into QML from an invokable ends the process.
QString convertAddress(const std::string& text, std::string (*convert)(const std::string&))
{
    if (isRefusedNumericText(text)) {
        return QString();
    }
    try {
        return QString::fromStdString(convert(text));
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

GUIUtils::GUIUtils(QObject* parent) : QObject(parent) {}

GUIUtils* GUIUtils::getInstance()
{
    static GUIUtils* instance = new GUIUtils();
    return instance;
}

bool GUIUtils::isIPv4(const QString& ip) const
{
    return testAddress(toUtf8(ip), &ConvertIP::isIPv4);
}

bool GUIUtils::isIPv6(const QString& ip) const
{
    return testAddress(toUtf8(ip), &ConvertIP::isIPv6);
}

QString GUIUtils::unoptimizeIPv6(const QString& ip) const
{
    return convertAddress(toUtf8(ip), &ConvertIP::unoptimizeIPv6Address);
}

QString GUIUtils::toIPv6WithBrackets(const QString& ip) const
{
    return convertAddress(toUtf8(ip), &ConvertIP::toIPv6WithBrackets);
}

QString GUIUtils::toIPv6WithOutBrackets(const QString& ip) const
{
    return convertAddress(toUtf8(ip), &ConvertIP::toIPv6WithOutBrackets);
}

QString GUIUtils::simplifyIPv4Address(const QString& ip) const
{
    return convertAddress(toUtf8(withoutBrackets(ip)), &ConvertIP::simplifyIPv4Address);
}

QString GUIUtils::simplifyIPAddressFormat(const QString& ip) const
{
    return convertAddress(toUtf8(ip), &ConvertIP::simplifyIPAddressFormat);
}

QString GUIUtils::splitIPaddressFromString(const QString& ip) const
{
    return QString::fromStdString(ConvertIP::splitIPaddressFromString(toUtf8(ip)));
}

QString GUIUtils::splitPortFromString(const QString& ip) const
{
    return QString::fromStdString(ConvertIP::splitPortFromString(toUtf8(ip)));
}

bool GUIUtils::isIPAddress(const QString& host) const
{
    return ConvertIP::isIPAddress(toUtf8(withoutBrackets(host)));
}

} // namespace utils
