#include "security/HttpClient.h"

#include <QUuid>

namespace korvanta::tavrix::http_client {

HttpClient* HttpClient::instance()
{
    static HttpClient* const client = new HttpClient();
    return client;
}

// QUuid::createUuid draws from the system's random source.
HttpClient::HttpClient() : clientUuid_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

} // namespace korvanta::tavrix::http_client
