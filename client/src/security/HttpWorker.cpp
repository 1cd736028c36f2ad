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
} // namespace

HttpWorker::HttpWorker(HttpClient* owner) : client(owner), network(new QNetworkAccessManager(this))
{
    connect(network, &QNetworkAccessManager::authenticationRequired, this,
            &HttpWorker::answerChallenge);
}

void HttpWorker::httpGetRequest(const QVariantMap& vmapOnReply)
{
    const QString user = vmapOnReply.value("thisUser").toString();
    const QString pwd = vmapOnReply.value("thisPwd").toString();
    const QString qAuth = vmapOnReply.value("qAuth").toString();
    const QUrl url = client->serverUrl();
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
    network->clearAccessCache();
    QNetworkReply* reply = network->get(request);
    reply->setProperty(MAP_ON_REPLY, vmapOnReply);
    reply->setProperty(CURRENT_COMMAND, qAuth);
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
    if (reply->property(CHALLENGE_ANSWERED).toBool())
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
    data.mapOnReply = reply->property(MAP_ON_REPLY).toMap();
    data.url = reply->url().toString();
    reply->deleteLater();
    QMetaObject::invokeMethod(
        client, [target = client, data] { target->processReply(data); }, Qt::QueuedConnection);
}

} // namespace korvanta::tavrix::http_client
