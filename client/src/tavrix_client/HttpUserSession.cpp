/*
 * Answers session questions by forwarding each call to the shared HTTP client, whose pointer is
 * fetched once in the constructor; no user name or other answer is stored here.
 */
#include "tavrix_client/HttpUserSession.h"

#include "security/HttpClient.h"

namespace korvanta::tavrix {

HttpUserSession::HttpUserSession() : client(http_client::HttpClient::instance()) {}

QString HttpUserSession::clientUuid() const { return client->clientUuid(); }

QString HttpUserSession::currentUserName() const { return client->currentUserName(); }

bool HttpUserSession::secured() const { return client->secured(); }

void HttpUserSession::reportUserExpired(const QString& userName)
{
    Q_EMIT client->userExpired(userName);
}

} // namespace korvanta::tavrix
