#include "security/HttpWorker.h"

#include "security/HttpClient.h"
#include "security/HttpCommands.h"

#include <QAuthenticator>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace korvanta::tavrix::http_client {

namespace http = tavrix_ui::constants::http;

namespace {
constexpr const char* MAP_ON_REPLY = "mapOnReply";
constexpr const char* CURRENT_COMMAND = "currentCommand";
constexpr const char* CHALLENGE_ANSWERED = "challengeAnswered";
constexpr const char* DIGEST_OFFERED = "digestOffered";

// The scheme of a challenge shows only in the 401's headers, which Qt hands
// out after its authenticator had its chance, so the first challenge of a
// request is left unanswered and read from the finished reply.
bool offersDigest(const QNetworkReply* reply)
{
    // Several challenges arrive joined by a line break or a comma.
    const QByteArray challenges = reply->rawHeader("WWW-Authenticate").toLower();
    return challenges.startsWith("digest ") || challenges.contains("\ndigest ") ||
           challenges.contains(", digest ");
}
} // namespace

HttpWorker::HttpWorker(HttpClient* owner) : client(owner) {}

// The client's URL is read only here, while the GUI thread waits in the
// blocking hand-over; a repeated request keeps the URL it was sent to.
void HttpWorker::httpGetRequest(const QVariantMap& vmapOnReply)
{
    send(vmapOnReply, client->serverUrl(), false);
}

void HttpWorker::send(const QVariantMap& vmapOnReply, const QUrl& url, bool digestOffered)
{
    const QString user = vmapOnReply.value("thisUser").toString();
    const QString pwd = vmapOnReply.value("thisPwd").toString();
    const QString qAuth = vmapOnReply.value("qAuth").toString();
    if (!url.isValid()) {
        qWarning() << "Ignored the request due to no server URL provided";
        return;
    }
    if ((user.isEmpty() || pwd.isEmpty()) && !qAuth.startsWith(http::GET_SECURED_MODE))
        qDebug() << "Cannot send empty username / password out";
    QNetworkRequest request(url);
    if (!qAuth.isEmpty()) {
        request.setRawHeader(http::AUTH_HEADER, qAuth.toUtf8());
        request.setRawHeader("Q-UUID", client->clientUuid().toUtf8());
    }
    // A manager of its own per request: Qt's manager caches digest answers
    // and hands them to the next challenge of the realm, whoever's request
    // it is, and clearing that cache ends its network thread and with it
    // the requests in flight.
    auto* network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::authenticationRequired, this,
            &HttpWorker::answerChallenge);
    QNetworkReply* reply = network->get(request);
    reply->setProperty(MAP_ON_REPLY, vmapOnReply);
    reply->setProperty(CURRENT_COMMAND, qAuth);
    reply->setProperty(DIGEST_OFFERED, digestOffered);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handOver(reply); });
    connect(reply, &QNetworkReply::errorOccurred, this, [](QNetworkReply::NetworkError code) {
        if (code != QNetworkReply::NoError)
            qWarning().noquote() << "HTTP Request ended with error"
                                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(
                                        code);
    });
}

// Each request answers its own challenge with its own credentials, so that
// requests in flight together never take each other's pair; a second
// challenge of the same request means the pair was refused.
void HttpWorker::answerChallenge(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (reply->property(CURRENT_COMMAND).toString().startsWith(http::GET_SECURED_MODE))
        return;
    qDebug().noquote() << "HTTP Digest Authentication requested:" << authenticator->realm();
    if (!reply->property(DIGEST_OFFERED).toBool() || reply->property(CHALLENGE_ANSWERED).toBool())
        return;
    const QVariantMap map = reply->property(MAP_ON_REPLY).toMap();
    const QString user = map.value("thisUser").toString();
    const QString pwd = map.value("thisPwd").toString();
    if (user.isEmpty() || pwd.isEmpty()) {
        qWarning() << "FIXME: empty credentials for auth";
        return;
    }
    reply->setProperty(CHALLENGE_ANSWERED, true);
    authenticator->setUser(user);
    authenticator->setPassword(pwd);
}

void HttpWorker::handOver(QNetworkReply* reply)
{
    const QVariantMap map = reply->property(MAP_ON_REPLY).toMap();
    const bool firstChallenge =
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401 &&
        !reply->property(DIGEST_OFFERED).toBool() &&
        !reply->property(CURRENT_COMMAND).toString().startsWith(http::GET_SECURED_MODE);
    if (firstChallenge) {
        if (map.value("thisUser").toString().isEmpty() ||
            map.value("thisPwd").toString().isEmpty()) {
            qWarning() << "FIXME: empty credentials for auth";
        } else if (offersDigest(reply)) {
            reply->manager()->deleteLater();
            send(map, reply->request().url(), true);
            return;
        } else {
            // Any other scheme (Basic) would carry the password in clear.
            qWarning() << "HTTP challenge without Digest left unanswered";
        }
    }
    HttpReplyData data;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    data.hasStatus = status.isValid();
    data.status = status.toInt();
    data.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (reply->error() != QNetworkReply::NoError)
        data.errorText = reply->errorString();
    for (const auto& pair : reply->rawHeaderPairs())
        data.headers.insert(pair.first, pair.second);
    data.body = reply->readAll();
    data.mapOnReply = map;
    data.url = reply->url().toString();
    // The manager takes its reply with it.
    reply->manager()->deleteLater();
    QMetaObject::invokeMethod(
        client, [target = client, data] { target->processReply(data); }, Qt::QueuedConnection);
}

} // namespace korvanta::tavrix::http_client
