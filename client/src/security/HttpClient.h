#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <atomic>

namespace korvanta::tavrix::http_client {

class HttpWorker;

// A finished reply as the worker thread read it: the reply itself never
// leaves that thread. hasStatus is false when nothing answered (refused,
// timed out, unknown host); errorText is then the network's reason.
struct HttpReplyData
{
    bool hasStatus = false;
    int status = 0;
    QString reasonPhrase;
    QString errorText;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QVariantMap mapOnReply;
    QString url;
};

// The HTTP client of the server's user and security endpoint (QML singleton
// "HTTP_Client"): logs the operator in, brings the security token of the
// data stream, learns and switches the server's secured mode and speaks the
// user and settings commands.
//
// Threads: the GUI thread calls every slot and processes the replies; the
// network work runs on a worker thread of its own. clientUuid,
// currentUserName and secured may be read from any thread.
class HttpClient : public QObject, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY userLoggedIn)
    Q_PROPERTY(bool enabled READ enabled NOTIFY userEnabled)
    Q_PROPERTY(bool secured READ secured NOTIFY securedState)
    Q_PROPERTY(bool securedConfirmed READ secured NOTIFY securedStateConfirmed)
    Q_PROPERTY(bool userPresent READ userPresent NOTIFY userPresentConfirmed)
    Q_PROPERTY(QString securityToken READ securityToken NOTIFY securityTokenUpdate)
    Q_PROPERTY(QString userName READ userName NOTIFY currentUserNameUpdate)
    // No password property: the session's password stays in native memory,
    // and the session overloads of the slots act with it.
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserNameUpdate)
    Q_PROPERTY(QVariantMap userList READ userList NOTIFY userListReceived)
    Q_PROPERTY(QVariantMap globalSettings READ globalSettings NOTIFY globalSettingsReceived)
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

    ~HttpClient() override;

    // The random UUID (lower case, without braces) that identifies this
    // client to the server. Made once, never changes; safe from any thread.
    const QString& clientUuid() const { return clientUuid_; }

    bool loggedIn() const { return loggedIn_; }
    bool enabled() const { return enabled_; }
    bool secured() const { return secured_.load(); }
    bool userPresent() const { return userPresent_; }
    QString securityToken() const { return securityToken_; }
    QString userName() const;
    QString currentUserName() const;
    QVariantMap userList() const { return userList_; }
    QVariantMap globalSettings() const { return globalSettings_; }
    QString thisUserType() const { return thisUserType_; }
    // Read by the worker during the blocking hand-over only.
    QUrl serverUrl() const { return url_; }

    // Applies the "Q-" headers of a finished reply of a request made by
    // thisUser; false when the reply's evaluation stops there (an expired
    // account). Tests hand the client a login's token with it.
    bool applyReplyHeaders(const QMap<QByteArray, QByteArray>& headers, const QString& thisUser);
    bool applyReplyHeaders(const QMap<QByteArray, QByteArray>& headers,
                           const QVariantMap& mapOnReply);
    // Processes a finished reply on the GUI thread; the worker calls it
    // queued, tests call it with made-up replies.
    void processReply(const HttpReplyData& reply);

public Q_SLOTS:
    void sendHttpRequests();
    void logIn(const QString& user, const QString& pwd);
    void getSecured();
    void setSecured(const QString& user, const QString& pwd, bool secured);
    bool setCredentials(const QString& user, const QString& pwd, const QString& newUser,
                        const QString& newPwd, const QString& userType);
    bool setCredentials(const QString& newUser, const QString& newPwd, const QString& userType);
    void deleteCredentials(const QString& user, const QString& pwd, const QString& userName);
    void deleteCredentials(const QString& userName);
    bool renameUser(const QString& user, const QString& pwd, const QString& oldUser,
                    const QString& newUser);
    bool renameUser(const QString& oldUser, const QString& newUser);
    void enableUser(const QString& user, const QString& pwd, const QString& userName, bool enable);
    void enableUser(const QString& userName, bool enable);
    void getGlobalSettings(const QString& user, const QString& pwd);
    void getGlobalSettings();
    void editGlobalSettings(const QString& user, const QString& pwd, const QVariantMap& vmap);
    void editGlobalSettings(const QVariantMap& vmap);
    void listUsers(const QString& user, const QString& pwd);
    void listUsers();
    void confirmAllSecuredFromJsonPush(bool secured);
    void invalidateSecureState(bool secure);
    // The next "Q-Secured" answer is reported (securedState) even when it
    // repeats the value held: it is about the server asked now, which may
    // not be the one the value was learnt from. Nothing else changes.
    void forgetSecuredAnswer();
    // Builds the login URL; a broken IP literal or URL gives an error message
    // on the status bar and leaves no URL, so nothing is sent to the
    // previous server.
    void setServerIp(const QString& ip, int port);
    void setServerIp(const QString& ip);
    // The server's name as the operator gave it, named in the titles of the
    // messages about the server of the last setServerIp; a later
    // setServerIp of another address forgets it (its address names it then).
    void setServerName(const QString& name);
    void logOut();

Q_SIGNALS:
    void thisUserTypeUpdate(QString userType);
    void userLoggedIn(bool loggedIn);
    void userEnabled(bool enabled);
    void userExpired(QString userName);
    void userNameUpdate(QString userName);
    void currentUserNameUpdate(QString userName);
    void securityTokenUpdate(QString token);
    void securedState(bool secured);
    void securedStateConfirmed(bool secured);
    void userRenamed();
    void userUpdated(bool added);
    void setSecuredSuccessful(bool success);
    void credentialsSet(bool success);
    void lastRequestFailed(QString reason);
    void userPresentConfirmed(bool present);
    void userListReceived(QVariantMap userList);
    void globalSettingsReceived(QVariantMap settings);
    // A request that asked the secured state got no answer to it: nothing
    // answered at url, or the reply held no "Q-Secured". Whoever receives it
    // asks again and tells the operator; without a receiver the client tells
    // the operator itself.
    void securedStateUnanswered(QString url, QString reason);

private:
    HttpClient();

    void queueCommand(const QString& user, const QString& pwd, const QString& command, bool query);
    void handOverToken(const QString& token);
    void setCurrentUserName(const QString& name);
    void stopWorker();
    void tellLoginRefused(const HttpReplyData& reply, const QString& reason);
    void askAgainUnanswered(const HttpReplyData& reply, const QStringList& commands);
    // The title followed by " [" and the name of the server that answered at
    // replyUrl (its address when its name is not known) and "]".
    QString titleForServer(const QString& title, const QString& replyUrl) const;

    bool loggedIn_ = false;
    bool enabled_ = true;
    std::atomic<bool> secured_{false};
    bool userPresent_ = false;
    bool securedKnown_ = false;
    QUrl url_;
    QString serverName_;
    QVariantMap userList_;
    QVariantMap globalSettings_;
    QStringList actionCommands_;
    QStringList queryCommands_;
    QVariantMap requestMap_;
    QString thisUserType_;
    const QString clientUuid_;
    QString securityToken_;
    // Written on the GUI thread, read by the broker's transport threads.
    mutable QMutex currentUserNameLock_;
    QString currentUserName_;
    QString password_;
    // A refused login is told once until a login goes through or the
    // endpoint changes: the popup shows each refusal itself.
    bool loginRefusalTold_ = false;
    QThread workerThread_;
    HttpWorker* worker_ = nullptr;
};

} // namespace korvanta::tavrix::http_client

Q_DECLARE_METATYPE(korvanta::tavrix::http_client::HttpReplyData)
