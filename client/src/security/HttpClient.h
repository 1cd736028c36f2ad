#pragma once

#include <QObject>
#include <QString>

namespace korvanta::tavrix::http_client {

// Placeholder of the HTTP client of the server's user and security endpoint
// (QML singleton "HTTP_Client"). It sends nothing and never logs in: there is
// no current user and the server is never known as secured. It holds only
// what the server message broker reads, and the client UUID, which is final.
// The users and security subsystem replaces this class in place.
class HttpClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserNameChanged)
    Q_PROPERTY(bool secured READ secured NOTIFY securedChanged)

public:
    // The process-wide client, created on first use without a parent.
    static HttpClient* instance();

    // The random UUID (lower case, without braces) that identifies this
    // client to the server. Made once, never changes; safe from any thread.
    const QString& clientUuid() const { return clientUuid_; }

    QString currentUserName() const { return QString(); }
    bool secured() const { return false; }

Q_SIGNALS:
    void currentUserNameChanged();
    void securedChanged();
    // The server reported that this user's account expired.
    void userExpired(QString userName);

private:
    HttpClient();

    const QString clientUuid_;
};

} // namespace korvanta::tavrix::http_client
