#include "security/HttpClient.h"

namespace korvanta::tavrix::http_client {

HttpClient* HttpClient::instance()
{
    static HttpClient* const client = new HttpClient();
    return client;
}

HttpClient::HttpClient() = default;

} // namespace korvanta::tavrix::http_client
