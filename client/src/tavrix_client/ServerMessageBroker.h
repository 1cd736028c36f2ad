#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

namespace korvanta::tavrix {

namespace protobuf {
class JsonPush;
class ServerMessage;
} // namespace protobuf

class UserSession;

// Category of a server message; the numbers are the wire's member numbers.
enum MessageCategory : int {
    MESSAGE_GENERAL = 1,
    MESSAGE_AUTHENTICATION = 2,
    MESSAGE_CONFIGURATION = 3,
    MESSAGE_PLAY = 5,
    MESSAGE_STATE = 6,
    MESSAGE_STREAMING = 7
};

// Severity of a server message, as on the wire.
enum MessageLevel : int { LEVEL_INFO = 0, LEVEL_WARN = 1, LEVEL_ERROR = 2, LEVEL_FATAL = 3 };

// Turns what the server pushes, typed server messages and JSON
// notifications, into signals. Security notifications also update the
// process-wide security contract and tell the login side about an expired
// account.
//
// Threads: the handlers run on transport threads and emit there; receivers
// in other threads get the signals queued. The broker keeps no state between
// messages. The user session is read under a lock, so a test may replace it
// at any time.
class ServerMessageBroker : public QObject, public LoggedComponent
{
    Q_OBJECT

public:
    // Registers "MessageCategory" and "MessageLevel"; reads the login state
    // from the HTTP client.
    explicit ServerMessageBroker(QObject* parent);
    ~ServerMessageBroker() override;

    // A null session ignores the security notifications.
    void setUserSession(std::shared_ptr<UserSession> session);

    void handleServerMessage(const protobuf::ServerMessage& message);
    void handleJsonPush(const protobuf::JsonPush& push);

    // Whether ip names this host: one of its interface addresses (IPv4 and
    // IPv4-mapped IPv6 forms compare equal), or a loopback form that ends
    // with a local address's text. Reads the interfaces, no name lookup.
    static bool isLocalAddress(const QString& ip);
    // The same against the given local addresses; "127.0.1.1" and "0.0.0.0"
    // among them stand for "127.0.0.1" in the loopback comparison.
    static bool isLocalAddressAmong(const QString& ip, const QList<QHostAddress>& localAddresses);

Q_SIGNALS:
    void receivedServerMessage(MessageCategory category, int category_state, MessageLevel lvl,
                               QString content);
    void replayCompleted(QString msg = QString());
    void recordStarted(QString msg = QString());
    void recordStopped(QString msg = QString());
    void playbackStepped(QString msg = QString());
    void sensorSpunUp(QString sensorIp);
    void sensorDisconnected(QString sensorIp);
    void serverOutOfDiskSpace();
    void cameraConfigUpdated();
    void sensorAuthFailed(QString sensorIp);
    void counterLineStateChanged(QString msg = QString());
    void httpServerCmdApplied(QString userName, QString cmd);

private:
    std::shared_ptr<UserSession> session() const;
    void handleSecurityState(const QJsonObject& params, UserSession& user);
    void handleExpiring(const QJsonObject& params, UserSession& user);

    mutable std::mutex sessionLock;
    std::shared_ptr<UserSession> userSession;
};

} // namespace korvanta::tavrix

Q_DECLARE_METATYPE(korvanta::tavrix::MessageCategory)
Q_DECLARE_METATYPE(korvanta::tavrix::MessageLevel)
