#pragma once

#include "tavrix_client/UserSession.h"

namespace korvanta::tavrix {

namespace http_client {
class HttpClient;
}

// The user session as the process-wide HTTP client holds it. Construct it on
// the GUI thread: it fetches (and so creates) the HTTP client there, never on
// a transport thread.
class HttpUserSession : public UserSession
{
public:
    HttpUserSession();

    QString clientUuid() const override;
    QString currentUserName() const override;
    bool secured() const override;
    // Emits the HTTP client's userExpired; its receivers get it queued.
    void reportUserExpired(const QString& userName) override;

private:
    http_client::HttpClient* const client;
};

} // namespace korvanta::tavrix
