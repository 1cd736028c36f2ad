/*
 * Builds camera stream URLs from templates and hides or restores the password in finished ones.
 * compose decides whether credentials go in and fill replaces the placeholders; the real URL and
 * its log form both take this path and differ only in the password text. Redacting, masking and
 * unmasking all rely on passwordSpan, so they agree on where the password lies. The functions keep
 * no state between calls.
 */
#include "ptz/StreamUrl.h"

#include <QHostAddress>
#include <QUrl>
#include <QVector>

#include <algorithm>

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

const QString PASSWORD_IN_LOG = QStringLiteral("***");

// A label of a host name: 1 to 63 letters, digits and hyphens, without a
// hyphen at either end.
bool isHostLabel(const QStringRef& label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
        label.endsWith(QLatin1Char('-'))) {
        return false;
    }
    // Spelled out as ranges because QChar::isLetter would also let non-ASCII letters through.
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

bool isIpAddress(const QString& address)
{
    // QHostAddress also reads a zone ("fe80::1%eth0") and forgives blanks
    // around the text; neither belongs in a URL's host.
    const bool plain = std::all_of(address.begin(), address.end(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(':') ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
    return plain && QHostAddress().setAddress(address);
}

bool isIpv6(const QString& ip)
{
    QHostAddress address;
    return address.setAddress(ip) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Fills the url's placeholders in one pass over it, with texts ready to go in.
QString fill(const QString& url, const QString& host, const QString& userText,
             const QString& pwdText)
{
    // The index i walks only the template and jumps past each mark, so inserted text is copied but
    // not read. With host "cam1", "%ip/a%20b" becomes "cam1/a%20b".
    QString filled;
    filled.reserve(url.size() + host.size() + userText.size() + pwdText.size());
    int i = 0;
    while (i < url.size()) {
        const int mark = url.indexOf(QLatin1Char('%'), i);
        if (mark < 0) {
            filled += url.midRef(i);
            break;
        }
        filled += url.midRef(i, mark - i);
        const QStringRef rest = url.midRef(mark);
        if (rest.startsWith(IP_MARK)) {
            filled += host;
            i = mark + IP_MARK.size();
        } else if (rest.startsWith(USER_MARK)) {
            filled += userText;
            i = mark + USER_MARK.size();
        } else if (rest.startsWith(PWD_MARK)) {
            filled += pwdText;
            i = mark + PWD_MARK.size();
        } else {
            // A percent sign that starts no known mark, such as that of "%20", is copied alone;
            // the characters after it follow in the next round.
            filled += QLatin1Char('%');
            i = mark + 1;
        }
    }
    return filled;
}

QString hostText(const QString& ip)
{
    // The brackets keep the colons of an IPv6 address apart from the one before a port. A host
    // name does not parse as an address and comes back unchanged.
    return isIpv6(ip) ? QLatin1Char('[') + ip + QLatin1Char(']') : ip;
}

// composeStreamUrl with the password's text as it goes in.
QString compose(const QString& ip, const QString& streamTemplate, const QString& user,
                const QString& pwd, const QString& pwdText)
{
    // pwd is tested only for being empty, while pwdText is what goes in. This way the log form
    // takes the same branches as the real URL.
    if (user.isEmpty() || pwd.isEmpty() || streamTemplate.size() <= SHORTEST_TEMPLATE ||
        !streamTemplate.startsWith(RTSP_SCHEME, Qt::CaseInsensitive)) {
        return streamTemplate;
    }
    QString url = streamTemplate;
    const int colon = streamTemplate.indexOf(QLatin1Char(':'));
    // Searching after the scheme's colon, an "@" anywhere in the rest counts as credentials, even
    // one in the path.
    const bool hasCredentials = streamTemplate.indexOf(QLatin1Char('@'), colon + 1) >= 0;
    if (!hasCredentials && !streamTemplate.contains(PWD_MARK) &&
        !streamTemplate.contains(USER_MARK)) {
        url = RTSP_SCHEME + USER_MARK + QLatin1Char(':') + PWD_MARK + QLatin1Char('@') +
              streamTemplate.mid(RTSP_SCHEME.size());
    }
    return fill(url, hostText(ip), encoded(user), pwdText);
}

// Where the password of a URL's user information lies, [start, end).
struct PasswordSpan
{
    int start = -1;
    int end = -1;

    bool found() const { return start >= 0; }
};

// The password may be unescaped, so the user information runs to the last
// "@".
PasswordSpan passwordSpan(const QString& url)
{
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    const int userStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < userStart) {
        return {};
    }
    const int colon = url.indexOf(QLatin1Char(':'), userStart);
    if (colon < 0 || colon > at) {
        return {};
    }
    return {colon + 1, at};
}

// Needs a found span: QString::left with -1 would return the whole text.
QString replaced(const QString& url, const PasswordSpan& span, const QString& text)
{
    return url.left(span.start) + text + url.mid(span.end);
}

} // namespace

bool isCameraAddress(const QString& address)
{
    // Tried first because the colons of an IPv6 address would fail as a host label.
    if (isIpAddress(address)) {
        return true;
    }
    if (address.isEmpty() || address.size() > 253) {
        return false;
    }
    // Empty parts are kept, so "cam..a" and "cam." are refused for their empty label.
    const QVector<QStringRef> labels = address.splitRef(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isHostLabel);
}

QString composeStreamUrl(const QString& ip, const QString& streamTemplate, const QString& user,
                         const QString& pwd)
{
    return compose(ip, streamTemplate, user, pwd, encoded(pwd));
}

QString composeStreamUrlForLog(const QString& ip, const QString& streamTemplate,
                               const QString& user, const QString& pwd)
{
    return compose(ip, streamTemplate, user, pwd, PASSWORD_IN_LOG);
}

QString fillPlaceholders(const QString& ip, const QString& url, const QString& user,
                         const QString& pwd)
{
    // Unlike composeStreamUrl this sets no conditions: an empty user or password simply removes
    // its placeholder.
    return fill(url, hostText(ip), encoded(user), encoded(pwd));
}

QString firstUrlText(const QVariant& value)
{
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : list.first().toString();
    }
    // The type is checked because toString would also turn a number or a boolean into text.
    return value.userType() == QMetaType::QString ? value.toString() : QString();
}

QString redactedUrl(const QString& url)
{
    const PasswordSpan span = passwordSpan(url);
    return span.found() ? replaced(url, span, QStringLiteral("***")) : url;
}

QString maskedUrl(const QString& url, const QString& mask)
{
    const PasswordSpan span = passwordSpan(url);
    // An empty password stays visibly empty here, whereas redactedUrl puts its stars there too.
    return span.found() && span.end > span.start ? replaced(url, span, mask) : url;
}

QString unmaskedUrl(const QString& shown, const QString& fullUrl, const QString& mask)
{
    const PasswordSpan span = passwordSpan(shown);
    const PasswordSpan secret = passwordSpan(fullUrl);
    if (!span.found() || !secret.found() ||
        shown.midRef(span.start, span.end - span.start) != mask) {
        return shown;
    }
    return replaced(shown, span, fullUrl.mid(secret.start, secret.end - secret.start));
}

} // namespace camera_data_model
