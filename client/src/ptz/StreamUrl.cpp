#include "ptz/StreamUrl.h"

#include <QHostAddress>
#include <QUrl>

namespace camera_data_model {

namespace {

const QString RTSP_SCHEME = QStringLiteral("rtsp://");
const QString IP_MARK = QStringLiteral("%ip");
const QString USER_MARK = QStringLiteral("%user");
const QString PWD_MARK = QStringLiteral("%pwd");
// A template must be longer than this to get credentials.
constexpr int SHORTEST_TEMPLATE = 12;

QString encoded(const QString& text)
{
    // Everything but the unreserved characters of RFC 3986.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString composeStreamUrl(const QString& ip, const QString& streamTemplate, const QString& user,
                         const QString& pwd)
{
    if (user.isEmpty() || pwd.isEmpty() || streamTemplate.size() <= SHORTEST_TEMPLATE ||
        !streamTemplate.startsWith(RTSP_SCHEME, Qt::CaseInsensitive)) {
        return streamTemplate;
    }
    QString url = streamTemplate;
    const int colon = streamTemplate.indexOf(QLatin1Char(':'));
    const bool hasCredentials = streamTemplate.indexOf(QLatin1Char('@'), colon + 1) >= 0;
    if (!hasCredentials && !streamTemplate.contains(PWD_MARK) &&
        !streamTemplate.contains(USER_MARK)) {
        url = RTSP_SCHEME + USER_MARK + QLatin1Char(':') + PWD_MARK + QLatin1Char('@') +
              streamTemplate.mid(RTSP_SCHEME.size());
    }
    return fillPlaceholders(ip, url, user, pwd);
}

QString fillPlaceholders(const QString& ip, const QString& url, const QString& user,
                         const QString& pwd)
{
    QHostAddress address;
    const bool ipv6 = address.setAddress(ip) && address.protocol() == QAbstractSocket::IPv6Protocol;
    QString filled = url;
    filled.replace(IP_MARK, ipv6 ? QLatin1Char('[') + ip + QLatin1Char(']') : ip);
    // Encoded texts hold no "%pwd": their "%" is always followed by two hex digits.
    filled.replace(USER_MARK, encoded(user));
    filled.replace(PWD_MARK, encoded(pwd));
    return filled;
}

QString firstUrlText(const QVariant& value)
{
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : list.first().toString();
    }
    return value.userType() == QMetaType::QString ? value.toString() : QString();
}

QString redactedUrl(const QString& url)
{
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    const int userStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < userStart) {
        return url;
    }
    const int colon = url.indexOf(QLatin1Char(':'), userStart);
    if (colon < 0 || colon > at) {
        return url;
    }
    return url.left(colon + 1) + QStringLiteral("***") + url.mid(at);
}

} // namespace camera_data_model
