#pragma once

#include <QObject>
#include <QString>

namespace korvanta::tavrix::http_client {

// Placeholder of the HTTP client of the server's user and security endpoint
// (QML singleton "HTTP_Client"): only the logged-in user's name, always
// empty. It sends nothing. The users and security subsystem replaces this
// class in place.
class HttpClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserNameChanged)

public:
    // The process-wide client, created on first use without a parent.
    static HttpClient* instance();

    QString currentUserName() const { return QString(); }

Q_SIGNALS:
    void currentUserNameChanged();

private:
    HttpClient();
};

} // namespace korvanta::tavrix::http_client
