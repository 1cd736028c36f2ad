#pragma once

#include <QString>

namespace korvanta::tavrix {

// What the server message broker needs to know about the operator's login:
// the HTTP client's view of it in the program, a fake in tests. Called on
// transport threads, so implementations must be safe from any thread.
class UserSession
{
public:
    virtual ~UserSession() = default;

    // The UUID text by which the server names this client.
    virtual QString clientUuid() const = 0;
    virtual QString currentUserName() const = 0;
    // Whether the server runs in secured mode.
    virtual bool secured() const = 0;
    // Tells the login side that the current user's account expired.
    virtual void reportUserExpired(const QString& userName) = 0;
};

} // namespace korvanta::tavrix
