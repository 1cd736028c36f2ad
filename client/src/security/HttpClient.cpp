#include "security/HttpClient.h"

#include "messages/UiMsgStream.h"
#include "security/HttpCommands.h"
#include "utils/GUIUtils.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/CyberSecurityContract.h>

#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <atomic>

namespace korvanta::tavrix::http_client {

using korvanta::messaging::CyberSecurityContract;
using tavrix::messaging::UiMsgStream;
namespace http = tavrix_ui::constants::http;

namespace {

std::atomic<int> securityPortSetting{HttpClient::DEFAULT_PORT};

QString hostOf(const QString& address)
{
    return address.startsWith(QLatin1Char('[')) ? address.mid(1, address.size() - 2) : address;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// 64 hexadecimal digits, two per byte, high nibble first; anything else is
// no token at all, so a malformed answer never leaves a half-read key.
CyberSecurityContract::OptionalToken decodeToken(const QString& text)
{
    CyberSecurityContract::SecurityToken token{};
    if (text.size() != static_cast<int>(token.size() * 2))
        return boost::none;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const int high = hexDigit(text[static_cast<int>(2 * i)]);
        const int low = hexDigit(text[static_cast<int>(2 * i + 1)]);
        if (high < 0 || low < 0)
            return boost::none;
        token[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return token;
}

} // namespace

HttpClient* HttpClient::instance()
{
    static HttpClient* const client = new HttpClient();
    return client;
}

int HttpClient::securityPort() { return securityPortSetting.load(); }

void HttpClient::setSecurityPortForTests(int port) { securityPortSetting.store(port); }

// QUuid::createUuid draws from the system's random source.
HttpClient::HttpClient() : clientUuid_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("HttpClient"));
    // The data stream decrypts with the contract's copy of the token.
    connect(this, &HttpClient::securityTokenUpdate, this, &HttpClient::handOverToken,
            Qt::DirectConnection);
}

void HttpClient::handOverToken(const QString& token)
{
    qDebug() << "[Cyber Security] Security token received" << (token.isEmpty() ? "(none)" : "");
    if (token.isEmpty()) {
        CyberSecurityContract::instance().updateSecurityToken(boost::none);
        return;
    }
    const auto bytes = decodeToken(token);
    if (!bytes)
        qWarning() << "Security token is not 64 hexadecimal digits: the stream key is cleared";
    CyberSecurityContract::instance().updateSecurityToken(bytes);
}

void HttpClient::setServerIp(const QString& ip) { setServerIp(ip, securityPort()); }

void HttpClient::setServerIp(const QString& ip, int port)
{
    const QString host = hostOf(ip);
    QUrl url;
    if (utils::GUIUtils::getInstance()->isIPAddress(host)) {
        QHostAddress address;
        if (!address.setAddress(host)) {
            UiMsgStream msg(this, 2, false);
            msg.title() << "Cyber Security";
            msg.text() << "The connection to HTTP server at " << ip
                       << " is not allowed due to incorrect IP address";
            return;
        }
        const char* form = address.protocol() == QAbstractSocket::IPv6Protocol
                               ? http::LOGIN_URL_IPV6
                               : http::LOGIN_URL;
        url = QUrl(QString(form).arg(host).arg(port));
    } else {
        url = QUrl(QString(http::LOGIN_URL_HOST_NAME).arg(host).arg(port));
    }
    qDebug() << "HTTP Server URL:" << url;
    url_ = url;
    if (!url.isValid()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "Cyber Security for " << url.toString();
        msg.text() << "The connection to HTTP server at " << ip
                   << " is not allowed due to broken URL";
    }
}

void HttpClient::getSecured()
{
    if (!url_.isValid()) {
        qWarning() << "Ignored the request due to no server URL provided";
        return;
    }
    QNetworkRequest request(url_);
    request.setRawHeader(http::AUTH_HEADER, http::GET_SECURED_MODE);
    request.setRawHeader("Q-UUID", clientUuid_.toUtf8());
    // Made on the first request: Qt's network manager starts a thread of its
    // own, which a client that never asks the server has no use for.
    if (network_ == nullptr) {
        network_ = new QNetworkAccessManager(this);
    }
    network_->clearAccessCache();
    QNetworkReply* reply = network_->get(request);
    // No answer to a digest challenge: the question carries no credentials.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        processReply(reply);
        reply->deleteLater();
    });
}

void HttpClient::processReply(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        qWarning() << "HTTP Request ended with error" << reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError) {
        // Nothing answered (refused, timed out, unknown host): without this the
        // operator sees a connection attempt fail with no reason at all, as a
        // secured server's commands wait for this answer.
        const QString reason = reply->errorString().isEmpty() ? QStringLiteral("Unknown reason")
                                                              : reply->errorString();
        UiMsgStream msg(this, 2, false);
        msg.title() << "HTTP Server Security Error";
        msg.text() << "No answer from " << reply->url().toString() << ": " << reason;
        qWarning() << "HTTP Digest failed due to" << reason;
        Q_EMIT lastRequestFailed(reason);
        return;
    }
    QMap<QByteArray, QByteArray> headers;
    for (const auto& pair : reply->rawHeaderPairs())
        headers.insert(pair.first, pair.second);
    applyReplyHeaders(headers, currentUserName_);
    const int status = statusAttribute.toInt();
    if (status == 200)
        return;
    QString reason = status == 401
                         ? QStringLiteral("Unauthorized")
                         : reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString errInfo = QString::fromUtf8(headers.value("Q-ErrInfo"));
    if (!errInfo.isEmpty()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "HTTP Server Security Error";
        msg.text() << errInfo;
        if (!reason.contains(errInfo))
            reason += ": " + errInfo;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("Unknown reason");
    qWarning() << "HTTP Digest failed due to" << reason;
    Q_EMIT lastRequestFailed(reason);
}

void HttpClient::applyReplyHeaders(const QMap<QByteArray, QByteArray>& headers,
                                   const QString& thisUser)
{
    if (headers.value("Q-UserExpired") == "true") {
        Q_EMIT userExpired(thisUser);
        Q_EMIT lastRequestFailed(QStringLiteral("User expired"));
        return;
    }
    const QString token = QString::fromUtf8(headers.value("Q-Token"));
    if (!token.isEmpty()) {
        securityToken_ = token;
        Q_EMIT securityTokenUpdate(token);
    }
    const QString userType = QString::fromUtf8(headers.value("Q-UserType"));
    if (!userType.isEmpty()) {
        thisUserType_ = userType;
        Q_EMIT thisUserTypeUpdate(userType);
    }
    const QByteArray securedText = headers.value("Q-Secured");
    if (!securedText.isEmpty()) {
        const bool value = securedText == "true";
        if (!securedKnown_ || value != secured_.load()) {
            securedKnown_ = true;
            secured_.store(value);
            Q_EMIT securedState(value);
            Q_EMIT securedStateConfirmed(value);
        }
    }
}

void HttpClient::confirmAllSecuredFromJsonPush(bool secured)
{
    secured_.store(secured);
    Q_EMIT securedStateConfirmed(secured);
    if (!secured)
        Q_EMIT securedState(false);
}

void HttpClient::invalidateSecureState(bool secure)
{
    secured_.store(secure);
    securedKnown_ = false;
    Q_EMIT securedStateConfirmed(secure);
    securityToken_.clear();
}

void HttpClient::logOut()
{
    password_.clear();
    currentUserName_.clear();
    thisUserType_.clear();
    securityToken_.clear();
    Q_EMIT currentUserNameUpdate(QString());
    Q_EMIT thisUserTypeUpdate(QString());
    Q_EMIT securityTokenUpdate(QString());
}

} // namespace korvanta::tavrix::http_client
