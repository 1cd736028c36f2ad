#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvanta::tavrix::http_client {

// The HTTP client of the server's user and security endpoint (QML singleton
// "HTTP_Client"): the server's secured mode, the security token of a login
// and the logged-in user's name and type. So far it asks only the secured
// state ("GetSecured"); the login and user administration requests come with
// the users and security screens.
//
// Threads: the GUI thread calls every slot and processes the replies;
// clientUuid and secured may be read from any thread.
class HttpClient : public QObject, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserNameUpdate)
    Q_PROPERTY(bool secured READ secured NOTIFY securedState)
    Q_PROPERTY(bool securedConfirmed READ secured NOTIFY securedStateConfirmed)
    Q_PROPERTY(QString securityToken READ securityToken NOTIFY securityTokenUpdate)
    Q_PROPERTY(QString thisUserType READ thisUserType NOTIFY thisUserTypeUpdate)

public:
    // The HTTP port of the security endpoint on every server.
    static constexpr int DEFAULT_PORT = 8080;

    // The process-wide client, created on first use without a parent.
    static HttpClient* instance();

    // The port the server context aims the client at, and the one-argument
    // setServerIp uses: DEFAULT_PORT unless a test points it elsewhere.
    static int securityPort();
    static void setSecurityPortForTests(int port);

    // The random UUID (lower case, without braces) that identifies this
    // client to the server. Made once, never changes; safe from any thread.
    const QString& clientUuid() const { return clientUuid_; }

    QString currentUserName() const { return currentUserName_; }
    bool secured() const { return secured_.load(); }
    QString securityToken() const { return securityToken_; }
    QString thisUserType() const { return thisUserType_; }
    QUrl serverUrl() const { return url_; }

    // Applies the "Q-" headers of a finished reply as a reply of a request
    // made by thisUser would: the token, the user type, the secured state and
    // the expiry notice. Reply processing runs through it, and tests hand
    // the client a login's token with it.
    void applyReplyHeaders(const QMap<QByteArray, QByteArray>& headers, const QString& thisUser);

public Q_SLOTS:
    // Queues "GetSecured" without credentials and sends it; the answer sets
    // `secured` and emits securedState only when it changed or the state was
    // invalidated since the last answer.
    void getSecured();
    void confirmAllSecuredFromJsonPush(bool secured);
    void invalidateSecureState(bool secure);
    // Builds the login URL; a broken IP literal or URL gives an error message
    // on the status bar and leaves no usable URL.
    void setServerIp(const QString& ip, int port);
    void setServerIp(const QString& ip);
    void logOut();

Q_SIGNALS:
    void thisUserTypeUpdate(QString userType);
    void userExpired(QString userName);
    void currentUserNameUpdate(QString userName);
    void securityTokenUpdate(QString token);
    void securedState(bool secured);
    void securedStateConfirmed(bool secured);
    void lastRequestFailed(QString reason);

private:
    HttpClient();

    void processReply(QNetworkReply* reply);
    void handOverToken(const QString& token);

    const QString clientUuid_;
    std::atomic<bool> secured_{false};
    bool securedKnown_ = false;
    QUrl url_;
    QString thisUserType_;
    QString securityToken_;
    QString currentUserName_;
    QString password_;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace korvanta::tavrix::http_client
