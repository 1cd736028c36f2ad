#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>

class QAuthenticator;
class QNetworkReply;

namespace korvanta::tavrix::http_client {

class HttpClient;

// The network side of the HTTP client: sends each request and answers its
// digest challenge on the worker thread, and hands every finished reply to
// the client as plain values, so no QNetworkReply ever crosses threads.
class HttpWorker : public QObject
{
    Q_OBJECT

public:
    explicit HttpWorker(HttpClient* client);

public Q_SLOTS:
    void httpGetRequest(const QVariantMap& vmapOnReply);

private:
    void send(const QVariantMap& vmapOnReply, const QUrl& url, bool digestOffered);
    void answerChallenge(QNetworkReply* reply, QAuthenticator* authenticator);
    void handOver(QNetworkReply* reply);

    HttpClient* const client;
};

} // namespace korvanta::tavrix::http_client
