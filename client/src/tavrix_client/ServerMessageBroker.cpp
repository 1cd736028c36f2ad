/*
 * Sorts what the server pushes into Qt signals. A typed message is routed by its category and, for
 * playback and sensor states, first raises a signal of its own and then the general one. A JSON
 * push is parsed, filtered by group and command id, and either handled against the login session
 * or forwarded as text. Security pushes take one copy of the session under the lock and use it to
 * the end, so replacing the session meanwhile does not disturb them. Signals are emitted on the
 * calling thread, outside that lock.
 */
#include "tavrix_client/ServerMessageBroker.h"

#include "tavrix_client/HttpUserSession.h"

#include "server_message.pb.h"

#include <message_board/CyberSecurityContract.h>

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkInterface>

namespace korvanta::tavrix {

namespace {

const char* const SECURITY_GROUP = "Security";
const char* const COUNTERLINE_GROUP = "COUNTERLINE";

// A number outside the three higher levels, such as 7, becomes LEVEL_INFO, so receivers only ever
// see a declared enumerator.
MessageLevel levelOf(int wireLevel)
{
    switch (wireLevel) {
    case LEVEL_WARN:
    case LEVEL_ERROR:
    case LEVEL_FATAL: return static_cast<MessageLevel>(wireLevel);
    default: return LEVEL_INFO;
    }
}

} // namespace

ServerMessageBroker::ServerMessageBroker(QObject* parent)
    : QObject(parent), userSession(std::make_shared<HttpUserSession>())
{
    // Queued connections look argument types up by the name written in the signal's signature, so
    // these strings must match that unqualified spelling.
    qRegisterMetaType<MessageCategory>("MessageCategory");
    qRegisterMetaType<MessageLevel>("MessageLevel");
}

ServerMessageBroker::~ServerMessageBroker() = default;

void ServerMessageBroker::setUserSession(std::shared_ptr<UserSession> session)
{
    std::lock_guard<std::mutex> guard(sessionLock);
    userSession = std::move(session);
}

// Returns an owning copy, which keeps the session alive for a handler still using it after
// setUserSession has swapped it.
std::shared_ptr<UserSession> ServerMessageBroker::session() const
{
    std::lock_guard<std::mutex> guard(sessionLock);
    return userSession;
}

void ServerMessageBroker::handleServerMessage(const protobuf::ServerMessage& message)
{
    using protobuf::ServerMessage;
    const MessageLevel level = levelOf(message.level());
    const QString content = QString::fromStdString(message.content());

    switch (message.Categories_case()) {
    case ServerMessage::kGeneralMsg:
        Q_EMIT receivedServerMessage(MESSAGE_GENERAL, message.general_msg().state(), level,
                                     content);
        break;
    case ServerMessage::kAuthMsg:
        Q_EMIT receivedServerMessage(MESSAGE_AUTHENTICATION, message.auth_msg().state(), level,
                                     content);
        break;
    case ServerMessage::kConfigMsg:
        Q_EMIT receivedServerMessage(MESSAGE_CONFIGURATION, message.config_msg().state(), level,
                                     content);
        break;
    case ServerMessage::kStreamingMsg:
        Q_EMIT receivedServerMessage(MESSAGE_STREAMING, message.streaming_msg().state(), level,
                                     content);
        break;
    case ServerMessage::kPlayMsg: {
        const int state = message.play_msg().state();
        // A state without a signal of its own still reaches receivers through the general signal
        // below.
        switch (state) {
        case protobuf::PlayMessage::REPLAY_COMPLETE: Q_EMIT replayCompleted(content); break;
        case protobuf::PlayMessage::RECORD_START: Q_EMIT recordStarted(content); break;
        case protobuf::PlayMessage::RECORD_STOP: Q_EMIT recordStopped(content); break;
        case protobuf::PlayMessage::REPLAY_STEPPED: Q_EMIT playbackStepped(content); break;
        default: break;
        }
        Q_EMIT receivedServerMessage(MESSAGE_PLAY, state, level, content);
        break;
    }
    case ServerMessage::kStateMsg: {
        const protobuf::StateMessage& stateMsg = message.state_msg();
        const QString sensorIp = QString::fromStdString(stateMsg.sensor_ip());
        switch (stateMsg.state()) {
        case protobuf::StateMessage::SENSOR_SPUN_UP: Q_EMIT sensorSpunUp(sensorIp); break;
        case protobuf::StateMessage::SENSOR_DISCONNECTED:
            Q_EMIT sensorDisconnected(sensorIp);
            break;
        case protobuf::StateMessage::OUT_OF_DISK_SPACE: Q_EMIT serverOutOfDiskSpace(); break;
        case protobuf::StateMessage::CAMERA_CONFIG_UPDATED: Q_EMIT cameraConfigUpdated(); break;
        case protobuf::StateMessage::SENSOR_AUTHENTICATION_FAILED:
            Q_EMIT sensorAuthFailed(sensorIp);
            break;
        default: break;
        }
        Q_EMIT receivedServerMessage(MESSAGE_STATE, stateMsg.state(), level, content);
        break;
    }
    // With no category set, or one not listed above, nothing is emitted.
    default: break;
    }
}

void ServerMessageBroker::handleJsonPush(const protobuf::JsonPush& push)
{
    const QByteArray text = QByteArray::fromStdString(push.text());
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    const QJsonValue command = root.value("command");
    // Text that is not a JSON object parses to an empty root, so malformed pushes end here too.
    if (!command.isObject()) {
        return;
    }
    const QString group = root.value("group").toString();
    const QString id = command.toObject().value("id").toString();
    const QJsonValue params = command.toObject().value("params");
    // Applies to every group: a counterline push without a params object is dropped too, although
    // its params are not read here.
    if (!params.isObject()) {
        return;
    }

    const std::shared_ptr<UserSession> user = session();
    if (group == SECURITY_GROUP && user) {
        if (id == "State") {
            handleSecurityState(params.toObject(), *user);
        } else if (id == "Expired") {
            const QString userName = params.toObject().value("userName").toString();
            if (userName == user->currentUserName()) {
                Q_EMIT receivedServerMessage(MESSAGE_AUTHENTICATION, 0, LEVEL_ERROR,
                                             tr("This user accout expired!"));
                user->reportUserExpired(userName);
            }
        } else if (id == "Expiring" && user->secured()) {
            handleExpiring(params.toObject(), *user);
        }
    } else if (group == COUNTERLINE_GROUP) {
        // Receivers get the whole push text, not just its params.
        Q_EMIT counterLineStateChanged(QString::fromUtf8(text));
    }
}

void ServerMessageBroker::handleSecurityState(const QJsonObject& params, UserSession& user)
{
    const QJsonValue secured = params.value("secured");
    // Runs before the UUID test below, so a notification about this client's own session still
    // updates the mode. A missing or non-string value leaves the mode as it was; any string other
    // than "none" turns it on.
    if (secured.isString()) {
        ::korvanta::messaging::CyberSecurityContract::instance().updateSecureMode(
            secured.toString() != "none" ? 1 : 0);
    }

    const QString clientUuid = params.value("clientUUID").toString();
    if (clientUuid.compare(user.clientUuid(), Qt::CaseInsensitive) == 0) {
        logger.debugStream() << "Redundant notification for same user UUID "
                             << clientUuid.toStdString();
        return;
    }

    const QString userName = params.value("userName").toString();
    const QString command = params.value("srvrCmd").toString();
    const QString clientIp = params.value("clientIP").toString();
    // The address only feeds the debug log; it does not affect what is applied below.
    if (!clientIp.isEmpty()) {
        logger.debugStream() << "This user has command :" << command.toStdString() << " from IP "
                             << clientIp.toStdString()
                             << (isLocalAddress(clientIp) ? " or this user"
                                                          : " or likely other user");
    }

    const QString currentUser = user.currentUserName();
    // The flag must be the string "true"; a JSON boolean reads as an empty string here and does
    // not count.
    if (currentUser == userName && params.value("credsChange").toString() == "true") {
        ::korvanta::messaging::CyberSecurityContract::instance().updateAboutNewCreds();
    }
    // A command without a user name applies to whoever is logged in; one naming another user is
    // ignored.
    if (userName.isEmpty() || userName == currentUser) {
        Q_EMIT httpServerCmdApplied(userName, command);
        if (command == "EnableUser(false)") {
            Q_EMIT receivedServerMessage(MESSAGE_AUTHENTICATION, 0, LEVEL_WARN,
                                         tr("This user account was disabled by the admin"));
        }
    }
}

void ServerMessageBroker::handleExpiring(const QJsonObject& params, UserSession& user)
{
    if (params.value("userName").toString() != user.currentUserName()) {
        return;
    }
    const int hours = params.value("hours").toInt();
    // Rounds up to whole days: 25 hours give 1 + 1 = 2, 24 hours give 1. Missing or non-numeric
    // hours read as 0 and end in the "next day" text.
    const int days = hours / 24 + (hours % 24 != 0 ? 1 : 0);
    QString notice = tr("This user account will expire ");
    if (days > 1) {
        notice += tr("in ") + QString::number(days) + tr(" days.");
    } else {
        notice += tr("next day.");
    }
    Q_EMIT receivedServerMessage(MESSAGE_AUTHENTICATION, 0, LEVEL_WARN, notice);
}

bool ServerMessageBroker::isLocalAddress(const QString& ip)
{
    return isLocalAddressAmong(ip, QNetworkInterface::allAddresses());
}

bool ServerMessageBroker::isLocalAddressAmong(const QString& ip,
                                              const QList<QHostAddress>& localAddresses)
{
    // Text that is no IP address gives a null address, which is not loopback either, so the result
    // is false.
    const QHostAddress address(ip);
    const bool loopback = address.isLoopback();
    for (const QHostAddress& local : localAddresses) {
        // The null test is needed because two null addresses would compare equal.
        if (!address.isNull() && address.isEqual(local, QHostAddress::TolerantConversion)) {
            return true;
        }
        if (loopback) {
            QString localText = local.toString();
            if (localText == "127.0.1.1" || localText == "0.0.0.0") {
                localText = "127.0.0.1";
            }
            // Every string ends with an empty one, so a local address without text must be skipped
            // or any loopback address would match it.
            if (!localText.isEmpty() && ip.endsWith(localText)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace korvanta::tavrix
