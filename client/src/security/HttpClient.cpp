/*
 * Queues user, security and settings commands, sends them to a server as one HTTP request and
 * turns the reply's headers into state and signals. Methods that change something only add to a
 * list; methods that ask something add a query and send at once, taking waiting changes along in
 * front. Both go into one shared request map, which a worker thread receives in a blocking call.
 * The map comes back with the reply, so processReply can tell what was asked and for whom.
 * setServerIp has to come before logIn, which sends nothing without a valid URL.
 */
#include "security/HttpClient.h"

#include "messages/UiMsgStream.h"
#include "security/CredentialCommands.h"
#include "security/HttpCommands.h"
#include "security/HttpCredentialCipher.h"
#include "security/HttpWorker.h"
#include "settings/TavrixVisualizerSettings.h"
#include "utils/GUIUtils.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/CyberSecurityContract.h>

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QUuid>

#include <atomic>
#include <utility>

namespace korvanta::tavrix::http_client {

using korvanta::messaging::CyberSecurityContract;
using tavrix::messaging::UiMsgStream;
namespace http = tavrix_ui::constants::http;

namespace {

// Shared by the whole process and atomic, so a port stored on one thread can be read on another.
std::atomic<int> securityPortSetting{HttpClient::DEFAULT_PORT};

// A reply's headers by name. Header names are case-insensitive, and a
// server or a proxy on the way may spell them in any case ("q-token").
class ReplyHeaders
{
public:
    explicit ReplyHeaders(const QMap<QByteArray, QByteArray>& headers)
    {
        // Should a reply hold one name in two spellings, the later one in byte order wins:
        // "Q-Token" sorts before "q-token", so the value of "q-token" is kept.
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            byName_.insert(it.key().toLower(), it.value());
    }
    // A header that is missing and one sent with no text both come out empty, so callers treat the
    // two alike as "not answered".
    QByteArray value(const char* name) const { return byName_.value(QByteArray(name).toLower()); }

private:
    QMap<QByteArray, QByteArray> byName_;
};

// Takes the brackets off an IPv6 literal: "[::1]" has five characters, so mid(1, 3) gives "::1".
// QHostAddress parses the bare form; names and IPv4 addresses pass unchanged.
QString hostOf(const QString& address)
{
    return address.startsWith(QLatin1Char('[')) ? address.mid(1, address.size() - 2) : address;
}

// Gives 0 to 15, or -1 for a character that is no digit: 'f' is 'f' - 'a' + 10 = 15. Only the
// ASCII ranges count, so digits of other scripts are refused too.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// 64 hexadecimal digits, two per byte, high nibble first; anything else is
// no token at all, so a malformed answer never leaves a half-read key.
CyberSecurityContract::OptionalToken decodeToken(const QString& text)
{
    CyberSecurityContract::SecurityToken token{};
    // The length test comes first because the loop reads text[2 * i + 1] without a check of its
    // own.
    if (text.size() != static_cast<int>(token.size() * 2))
        return boost::none;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const int high = hexDigit(text[static_cast<int>(2 * i)]);
        const int low = hexDigit(text[static_cast<int>(2 * i + 1)]);
        if (high < 0 || low < 0)
            return boost::none;
        // For the pair "a3" the digits are 10 and 3, which give 10 * 16 + 3 = 163.
        token[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return token;
}

// Commands carry encrypted passwords and settings keyed by the user name:
// only the command's name may reach the log.
std::string commandName(const QString& command)
{
    // Cuts at the first colon: "NAME:user:data" gives "NAME", and a command without a colon is
    // returned whole.
    return command.section(QLatin1Char(':'), 0, 0).toStdString();
}

bool holdsHeaderBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

// The characters are overwritten first because clear() on its own only lets go of the buffer.
void wipe(QString& secret)
{
    secret.fill(QChar(0));
    secret.clear();
}

} // namespace

// The static is initialised once even if threads race for it, and the object belongs to the thread
// of the first call, which must therefore be the GUI thread. The object is never deleted, so its
// worker is stopped through aboutToQuit and not by the destructor.
HttpClient* HttpClient::instance()
{
    static HttpClient* const client = new HttpClient();
    return client;
}

int HttpClient::securityPort() { return securityPortSetting.load(); }

void HttpClient::setSecurityPortForTests(int port) { securityPortSetting.store(port); }

// QUuid::createUuid draws from the system's random source.
HttpClient::HttpClient() : clientUuid_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Registers the type with Qt's metatype system, which a queued connection needs to copy an
    // argument from one thread to another.
    qRegisterMetaType<HttpReplyData>();
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("HttpClient"));
    // The data stream decrypts with the contract's copy of the token.
    connect(this, &HttpClient::securityTokenUpdate, this, &HttpClient::handOverToken,
            Qt::DirectConnection);
    worker_ = new HttpWorker(this);
    worker_->moveToThread(&workerThread_);
    // The worker lives in the thread that ends, so it is deleted there during the shutdown. From
    // then on worker_ points to nothing valid, which is why sendHttpRequests asks whether the
    // thread is running before using it.
    connect(&workerThread_, &QThread::finished, worker_, &QObject::deleteLater);
    workerThread_.setObjectName(QStringLiteral("HttpWorker"));
    workerThread_.start();
    // This needs the application object to exist already. Without one, only the destructor stops
    // the thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &HttpClient::stopWorker);
}

HttpClient::~HttpClient() { stopWorker(); }

// quit() lets the slot that is running finish, so wait() can block for as long as that takes. A
// second call, from the destructor after aboutToQuit, returns at once because the thread has
// ended. The wait is required: destroying a QThread that still runs aborts the program.
void HttpClient::stopWorker()
{
    workerThread_.quit();
    workerThread_.wait();
}

// The name held in the settings, which applyReplyHeaders stores when a well-formed token arrives.
// currentUserName() is instead the name given to the last logIn, accepted or not, and is empty
// after logOut.
QString HttpClient::userName() const
{
    return TavrixVisualizerSettings::getInstance()->getUserName();
}

QString HttpClient::currentUserName() const
{
    // The copy is made while the lock is held, so a transport thread never reads the string while
    // logIn or logOut replaces it.
    QMutexLocker lock(&currentUserNameLock_);
    return currentUserName_;
}

void HttpClient::setCurrentUserName(const QString& name)
{
    QMutexLocker lock(&currentUserNameLock_);
    currentUserName_ = name;
}

// Runs inside the emit of securityTokenUpdate. Being connected directly and in the constructor, it
// comes before later receivers, so the contract has the new token by the time they react. An empty
// text, as sent by logOut, takes the token away from the contract, and so does a text that
// decodeToken refuses.
void HttpClient::handOverToken(const QString& token)
{
    qDebug() << "[Cyber Security] Security token received" << (token.isEmpty() ? "(none)" : "");
    CyberSecurityContract::instance().updateSecurityToken(
        token.isEmpty() ? CyberSecurityContract::OptionalToken() : decodeToken(token));
}

void HttpClient::queueCommand(const QString& user, const QString& pwd, const QString& command,
                              bool query)
{
    logger.debug("HTTP command " + commandName(command));
    // One request carries a single user and password. A command queued with a complete pair
    // replaces the pair stored before, for every command still waiting; an empty user or password
    // leaves the stored pair alone.
    if (!user.isEmpty() && !pwd.isEmpty()) {
        requestMap_.insert("thisUser", user);
        requestMap_.insert("thisPwd", pwd);
    }
    if (!command.isEmpty())
        (query ? queryCommands_ : actionCommands_).append(command);
}

void HttpClient::sendHttpRequests()
{
    if (actionCommands_.isEmpty() && queryCommands_.isEmpty())
        logger.warn("FIXME: sendHttpRequests with no data!");
    // Changes go first so that the answers to the queries show the state after them;
    // askAgainUnanswered relies on this order too. Changes A and B with query Q become "A\tB\tQ".
    for (QStringList* commands : {&actionCommands_, &queryCommands_}) {
        if (commands->isEmpty())
            continue;
        // Starting from the stored text lets the second pass append the queries to the changes the
        // first pass has just stored.
        QString qAuth = requestMap_.value("qAuth").toString();
        for (const QString& command : *commands) {
            if (!qAuth.isEmpty())
                qAuth += QLatin1Char('\t');
            qAuth += command;
        }
        requestMap_.insert("qAuth", qAuth);
        commands->clear();
    }
    // Copied and emptied before the checks below, so a request that is refused or cannot be sent
    // leaves neither commands nor credentials behind for the next one.
    const QVariantMap map = requestMap_;
    requestMap_.clear();
    // A line break or NUL in an argument (a user name from the server's
    // list) would end the header early and start one of its own.
    if (holdsHeaderBreak(map.value("qAuth").toString())) {
        qWarning() << "Refused a request holding a line break or NUL";
        Q_EMIT lastRequestFailed(QStringLiteral("Invalid characters in request"));
        return;
    }
    // A blocking hand-over to a thread that has ended would never return.
    if (!workerThread_.isRunning()) {
        qWarning() << "HTTP request not sent: the HTTP worker thread has ended";
        return;
    }
    // Blocks until httpGetRequest returns, during which the worker may read serverUrl() without a
    // lock. Calling this from the worker thread would deadlock. The slot is looked up by its name
    // at run time, so renaming it would still compile but nothing would be sent.
    QMetaObject::invokeMethod(worker_, "httpGetRequest", Qt::BlockingQueuedConnection,
                              Q_ARG(QVariantMap, map));
}

// Name and password are taken over before it is known whether a request can be sent, because the
// overloads without credentials act with them. A refused login does not undo this; logOut does.
void HttpClient::logIn(const QString& user, const QString& pwd)
{
    enabled_ = true;
    secured_.store(false);
    setCurrentUserName(user);
    password_ = pwd;
    Q_EMIT currentUserNameUpdate(user);
    securityToken_.clear();
    if (!user.isEmpty() && !pwd.isEmpty() && url_.isValid()) {
        // This name comes back in mapOnReply: applyReplyHeaders stores it as the user name when a
        // token arrives, and tellLoginRefused names it in its message.
        requestMap_.insert("userInRqst", user);
        queueCommand(user, pwd, http::GET_TOKEN, true);
        sendHttpRequests();
        return;
    }
    UiMsgStream msg(this, 2, false);
    msg.title() << "Cyber Security for " << url_.toString();
    msg.text() << "Cannot authenticate due to empty username/password and/or wrong URL";
}

// Passes no credentials, so the request has a user and password only if a waiting change supplied
// them.
void HttpClient::getSecured()
{
    queueCommand(QString(), QString(), http::GET_SECURED_MODE, true);
    sendHttpRequests();
}

// Only queues the change. Nothing reaches the server until sendHttpRequests runs, called directly
// or by the next query, so several changes can share one request.
void HttpClient::setSecured(const QString& user, const QString& pwd, bool secured)
{
    queueCommand(user, pwd, QString(http::SET_SECURED_MODE).arg(secured ? "true" : "false"), false);
}

bool HttpClient::setCredentials(const QString& user, const QString& pwd, const QString& newUser,
                                const QString& newPwd, const QString& userType)
{
    // The text has two meanings: the reason for the operator when the command is not accepted, the
    // command itself when it is. A refusal returns before anything is queued, so the waiting
    // request stays as it was.
    const CredentialCommand command = setCredentialsCommand(user, pwd, newUser, newPwd, userType);
    if (!command.accepted) {
        Q_EMIT lastRequestFailed(command.text);
        return false;
    }
    requestMap_.insert("userInRqst", command.userInRequest);
    queueCommand(user, pwd, command.text, false);
    return true;
}

// Acts as the user of the session. After logOut both name and password are empty, and queueCommand
// then adds no credentials.
bool HttpClient::setCredentials(const QString& newUser, const QString& newPwd,
                                const QString& userType)
{
    return setCredentials(currentUserName(), password_, newUser, newPwd, userType);
}

void HttpClient::deleteCredentials(const QString& user, const QString& pwd, const QString& userName)
{
    queueCommand(user, pwd, QString(http::DELETE_CREDENTIALS).arg(userName), false);
}

void HttpClient::deleteCredentials(const QString& userName)
{
    deleteCredentials(currentUserName(), password_, userName);
}

bool HttpClient::renameUser(const QString& user, const QString& pwd, const QString& oldUser,
                            const QString& newUser)
{
    const CredentialCommand command = renameUserCommand(oldUser, newUser);
    if (!command.accepted) {
        Q_EMIT lastRequestFailed(command.text);
        return false;
    }
    queueCommand(user, pwd, command.text, false);
    return true;
}

bool HttpClient::renameUser(const QString& oldUser, const QString& newUser)
{
    return renameUser(currentUserName(), password_, oldUser, newUser);
}

void HttpClient::enableUser(const QString& user, const QString& pwd, const QString& userName,
                            bool enable)
{
    // Both arguments are filled in by one arg() call on purpose. With two chained calls, a user
    // name such as "a%2" would have its own "%2" replaced by "true" or "false".
    queueCommand(user, pwd, QString(http::ENABLE_USER).arg(userName, enable ? "true" : "false"),
                 false);
}

void HttpClient::enableUser(const QString& userName, bool enable)
{
    enableUser(currentUserName(), password_, userName, enable);
}

void HttpClient::getGlobalSettings(const QString& user, const QString& pwd)
{
    queueCommand(user, pwd, http::GET_GLOBAL_SETTINGS, true);
    sendHttpRequests();
}

void HttpClient::getGlobalSettings() { getGlobalSettings(currentUserName(), password_); }

void HttpClient::editGlobalSettings(const QString& user, const QString& pwd,
                                    const QVariantMap& vmap)
{
    const auto expiry = vmap.constFind(QStringLiteral("expiry"));
    if (expiry != vmap.constEnd() && !expiry->isNull()) {
        bool isInt = false;
        const int days = expiry->toString().toInt(&isInt);
        if (!isInt || days < 1) {
            UiMsgStream msg(this, 2, false);
            msg.title() << "Cyber Security for " << url_.toString();
            msg.text() << "Cannot pass the user account expiry days as \"" << expiry->toString()
                       << "\"";
        }
    }
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(vmap)).toJson(QJsonDocument::Indented);
    // Encrypted with the same user and password that queueCommand puts into the request, so the
    // two must stay the same pair.
    const QString encrypted = encryptCredential(user, pwd, QString::fromUtf8(json));
    queueCommand(user, pwd, QString(http::EDIT_GLOBAL_SETTINGS).arg(encrypted), false);
}

void HttpClient::editGlobalSettings(const QVariantMap& vmap)
{
    editGlobalSettings(currentUserName(), password_, vmap);
}

void HttpClient::listUsers(const QString& user, const QString& pwd)
{
    queueCommand(user, pwd, http::LIST_USERS, true);
    sendHttpRequests();
}

void HttpClient::listUsers() { listUsers(currentUserName(), password_); }

void HttpClient::setServerIp(const QString& ip) { setServerIp(ip, securityPort()); }

void HttpClient::setServerIp(const QString& ip, int port)
{
    const QString host = hostOf(ip);
    QUrl url;
    if (utils::GUIUtils::getInstance()->isIPAddress(host)) {
        // Text that passes the first test must also parse as an address, and the parsed protocol
        // then decides between the IPv4 and the IPv6 form of the URL.
        QHostAddress address;
        if (!address.setAddress(host)) {
            // The previous server must not get this one's requests.
            url_.clear();
            UiMsgStream msg(this, 2, false);
            msg.title() << "Cyber Security";
            msg.text() << "The connection to HTTP server at " << ip
                       << " is not allowed due to incorrect IP address";
            return;
        }
        const char* form = address.protocol() == QAbstractSocket::IPv6Protocol
                               ? http::LOGIN_URL_IPV6
                               : http::LOGIN_URL;
        url = QUrl(QString(form).arg(host).arg(port));
    } else {
        // Whatever is not taken for an IP address is treated as a host name; it is not resolved
        // here.
        url = QUrl(QString(http::LOGIN_URL_HOST_NAME).arg(host).arg(port));
    }
    qDebug() << "HTTP Server URL:" << url;
    // Compared before url_ is overwritten. Setting the same server again keeps its name and does
    // not repeat the message about a refused login. Another server starts afresh, so setServerName
    // has to be called after setServerIp, not before.
    if (url != url_) {
        loginRefusalTold_ = false;
        serverName_.clear();
    }
    url_ = url;
    if (!url.isValid()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "Cyber Security for " << url.toString();
        msg.text() << "The connection to HTTP server at " << ip
                   << " is not allowed due to broken URL";
    }
}

void HttpClient::setServerName(const QString& name) { serverName_ = name; }

QString HttpClient::titleForServer(const QString& title, const QString& replyUrl) const
{
    const QUrl answered(replyUrl);
    // The given name is used only if the reply came from the URL now set. A late reply of the
    // previous server is titled with its own host, so its error is not blamed on the new one. With
    // the name "Hall 2" a title becomes "HTTP Server Security Error [Hall 2]".
    const QString server =
        !serverName_.isEmpty() && answered == url_ ? serverName_ : answered.host();
    return server.isEmpty() ? title : title + " [" + server + "]";
}

void HttpClient::processReply(const HttpReplyData& reply)
{
    // Undoes the joining of sendHttpRequests: the map is the one the request was sent with, so the
    // commands appear in the order they were sent.
    const QStringList commands =
        reply.mapOnReply.value("qAuth").toString().split(QLatin1Char('\t'));
    const bool question = commands.contains(QLatin1String(http::GET_SECURED_MODE));
    const bool login = commands.contains(QLatin1String(http::GET_TOKEN));
    // Found out before anything is emitted: with a receiver connected, telling the operator is
    // left to it, and without one this method does so itself.
    const bool questionTaken =
        question && isSignalConnected(QMetaMethod::fromSignal(&HttpClient::securedStateUnanswered));
    QString reason;
    QString errInfo;
    if (!reply.hasStatus) {
        // Nothing answered: the account's state is unknown, so it is left
        // as it is, and the operator is told which server did not answer.
        reason = reply.errorText;
        if (reason.isEmpty())
            reason = QStringLiteral("Unknown reason");
        if (questionTaken) {
            Q_EMIT securedStateUnanswered(reply.url, reason);
        } else {
            UiMsgStream msg(this, 2, false);
            msg.title() << titleForServer(QStringLiteral("HTTP Server Security Error"), reply.url);
            msg.text() << "No answer from " << reply.url << ": " << reason;
        }
        qWarning() << "HTTP Digest failed due to" << reason;
        Q_EMIT lastRequestFailed(reason);
        return;
    }
    qDebug() << "HTTP reply body:" << reply.body;
    // Stops only for an expired account, whose failure has been signalled by then. The status is
    // not looked at in that case, so loggedIn_ keeps its value.
    if (!applyReplyHeaders(reply.headers, reply.mapOnReply))
        return;
    const ReplyHeaders headers(reply.headers);
    // Another program on the endpoint's port answers without it.
    if (question && headers.value("Q-Secured").isEmpty()) {
        const QString answer = QStringLiteral("HTTP %1 %2 without \"Q-Secured\"")
                                   .arg(reply.status)
                                   .arg(reply.reasonPhrase);
        if (questionTaken)
            Q_EMIT securedStateUnanswered(reply.url, answer);
        else
            qWarning().noquote() << "No secured state in the answer of" << reply.url << ":"
                                 << answer;
    }
    errInfo = QString::fromUtf8(headers.value("Q-ErrInfo"));
    // Only 401 and 200 say anything about the login. Any other status reports a failed request and
    // leaves loggedIn_ unchanged.
    if (reply.status == 401) {
        reason = QStringLiteral("Unauthorized");
        loggedIn_ = false;
        Q_EMIT userLoggedIn(false);
    } else if (reply.status == 200) {
        loggedIn_ = true;
        Q_EMIT userLoggedIn(true);
        return;
    } else {
        reason = reply.reasonPhrase;
    }
    if (!errInfo.isEmpty()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << titleForServer(QStringLiteral("HTTP Server Security Error"), reply.url);
        msg.text() << errInfo;
        // The server's text is added only if the reason does not hold it yet: "Forbidden" and "no
        // such user" become "Forbidden: no such user".
        if (!reason.contains(errInfo))
            reason += ": " + errInfo;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("Unknown reason");
    // The server's own error text, when it gave one, is the login's message.
    if (login && errInfo.isEmpty())
        tellLoginRefused(reply, reason);
    Q_EMIT lastRequestFailed(reason);
    qWarning() << "HTTP Digest failed due to" << reason;
    // Refused credentials would be refused again.
    if (reply.status != 401)
        askAgainUnanswered(reply, commands);
}

// A server stops at the first command of a request that it refuses: a list
// or the settings asked for behind changes did not come. They are asked for
// again on their own, or the screens would go on showing the changes as made.
void HttpClient::askAgainUnanswered(const HttpReplyData& reply, const QStringList& commands)
{
    // Queries come after the changes: a request led by one holds none.
    static const QStringList queries{http::GET_TOKEN, http::GET_SECURED_MODE, http::LIST_USERS,
                                     http::GET_GLOBAL_SETTINGS};
    // This also ends the repetition. If a change followed by LIST_USERS fails, the list is asked
    // for again; should that request, now led by LIST_USERS, fail as well, it returns here instead
    // of asking forever.
    if (commands.isEmpty() || queries.contains(commands.first()))
        return;
    const ReplyHeaders headers(reply.headers);
    // Taken from the failed request and not from the session, which may belong to another user by
    // the time the reply is processed.
    const QString user = reply.mapOnReply.value("thisUser").toString();
    const QString pwd = reply.mapOnReply.value("thisPwd").toString();
    bool asked = false;
    // Asks again only for what was in the request and has no answer header in the reply. An answer
    // that did arrive has already been applied by applyReplyHeaders.
    const auto askAgain = [&](const char* query, const char* answer) {
        if (commands.contains(QLatin1String(query)) && headers.value(answer).isEmpty()) {
            queueCommand(user, pwd, QLatin1String(query), true);
            asked = true;
        }
    };
    askAgain(http::LIST_USERS, "Q-UserList");
    askAgain(http::GET_GLOBAL_SETTINGS, "Q-GlobalSettings");
    if (asked)
        sendHttpRequests();
}

void HttpClient::tellLoginRefused(const HttpReplyData& reply, const QString& reason)
{
    // exchange() sets the flag and returns its former value, so only the first refusal gets past
    // this line. A well-formed token or another server URL clears the flag.
    if (std::exchange(loginRefusalTold_, true))
        return;
    UiMsgStream msg(this, 1, false);
    msg.title() << "Login refused";
    msg.text() << "The server at " << reply.url << " refused the login of "
               << reply.mapOnReply.value("userInRqst").toString() << ": "
               << (enabled_ ? reason : QStringLiteral("User disabled"));
}

// The map made here holds the user alone. With no "userInRqst" in it, the name stored along with a
// token comes from the "Q-UserName" header.
bool HttpClient::applyReplyHeaders(const QMap<QByteArray, QByteArray>& headers,
                                   const QString& thisUser)
{
    return applyReplyHeaders(headers, QVariantMap{{"thisUser", thisUser}});
}

bool HttpClient::applyReplyHeaders(const QMap<QByteArray, QByteArray>& replyHeaders,
                                   const QVariantMap& mapOnReply)
{
    const ReplyHeaders headers(replyHeaders);
    const QString thisUser = mapOnReply.value("thisUser").toString();
    // Only the exact text "true" counts, so a reply without the header reads as disabled. Unlike
    // an expired account, a disabled one does not end the evaluation: the headers below are still
    // applied.
    enabled_ = headers.value("Q-UserEnabled") == "true";
    qDebug() << "Q-UserEnabled ==" << enabled_ << "for" << thisUser;
    if (!enabled_) {
        Q_EMIT userEnabled(false);
        Q_EMIT lastRequestFailed(QStringLiteral("User disabled"));
    }
    const bool expired = headers.value("Q-UserExpired") == "true";
    qDebug() << "Q-UserExpired ==" << expired << "for" << thisUser;
    // Returning before the token is read means that an expired account never gets one applied.
    if (expired) {
        Q_EMIT userExpired(thisUser);
        Q_EMIT lastRequestFailed(QStringLiteral("User expired"));
        return false;
    }
    const QString token = QString::fromUtf8(headers.value("Q-Token"));
    if (!token.isEmpty()) {
        // The token is the stream key: never logged.
        qDebug() << "Q-Token received";
        // A malformed token also removes the one held before, both here and in the contract, so
        // the data stream does not go on with a key the server has replaced. The remaining headers
        // are still evaluated.
        if (!decodeToken(token)) {
            securityToken_.clear();
            CyberSecurityContract::instance().updateSecurityToken(boost::none);
            Q_EMIT lastRequestFailed(QStringLiteral("Invalid security token"));
        } else {
            QString name = mapOnReply.value("userInRqst").toString();
            if (name.isEmpty())
                name = QString::fromUtf8(headers.value("Q-UserName"));
            if (!name.isEmpty() && TavrixVisualizerSettings::getInstance()->setUserName(name))
                Q_EMIT userNameUpdate(name);
            // Stored before the signal, so that a receiver reading the securityToken property
            // already sees the new value.
            securityToken_ = token;
            loginRefusalTold_ = false;
            Q_EMIT securityTokenUpdate(token);
        }
    }
    const QString userType = QString::fromUtf8(headers.value("Q-UserType"));
    if (!userType.isEmpty()) {
        qDebug() << "Q-UserType ==" << userType;
        thisUserType_ = userType;
        Q_EMIT thisUserTypeUpdate(userType);
    }
    const QByteArray securedText = headers.value("Q-Secured");
    if (!securedText.isEmpty()) {
        qDebug() << "Q-Secured ==" << securedText;
        const bool value = securedText == "true";
        // secured_ starts as false, which alone could not be told from an answer of "false".
        // securedKnown_ makes the first answer count: "false" is signalled, a second "false" is
        // not, and a following "true" is signalled again.
        if (!securedKnown_ || value != secured_.load()) {
            securedKnown_ = true;
            secured_.store(value);
            Q_EMIT securedState(value);
            Q_EMIT securedStateConfirmed(value);
        }
    }
    const QByteArray setSecured = headers.value("Q-SetSecured");
    if (!setSecured.isEmpty()) {
        qDebug() << "Q-SetSecured ==" << setSecured;
        // Accepts "ok" in any case and signals success only. secured_ is left alone here; it
        // follows "Q-Secured" and the other places that store it.
        if (setSecured.toLower() == "ok")
            Q_EMIT setSecuredSuccessful(true);
    }
    const QByteArray credentialsSetText = headers.value("Q-CredentialsSet");
    if (!credentialsSetText.isEmpty()) {
        qDebug() << "Q-CredentialsSet ==" << credentialsSetText;
        // Any text except "false" is a success, so an unfamiliar word still sets secured_ but
        // triggers neither userRenamed nor userUpdated.
        const bool success = credentialsSetText != "false";
        Q_EMIT credentialsSet(success);
        if (success) {
            // securedKnown_ and securedState are not touched, so only receivers of
            // securedStateConfirmed hear of this.
            secured_.store(true);
            Q_EMIT securedStateConfirmed(true);
            if (credentialsSetText == "rename")
                Q_EMIT userRenamed();
            else if (credentialsSetText == "add" || credentialsSetText == "update")
                Q_EMIT userUpdated(credentialsSetText == "add");
        }
    }
    const QByteArray present = headers.value("Q-UserPresent");
    if (!present.isEmpty()) {
        qDebug() << "Q-UserPresent ==" << present;
        userPresent_ = present == "true";
        Q_EMIT userPresentConfirmed(userPresent_);
    }
    const QByteArray list = headers.value("Q-UserList");
    if (!list.isEmpty()) {
        // Decryption gets the map of the request that asked, not the session's credentials, so a
        // change of user in between does not matter. The former list is replaced and signalled
        // even if the new one is empty. The settings below work the same way.
        userList_ = decryptReplyMap(mapOnReply, QStringLiteral("users"), list);
        qDebug() << "JSON User List" << (userList_.isEmpty() ? "empty" : "received");
        Q_EMIT userListReceived(userList_);
    }
    const QByteArray settings = headers.value("Q-GlobalSettings");
    if (!settings.isEmpty()) {
        globalSettings_ = decryptReplyMap(mapOnReply, QStringLiteral("settings"), settings);
        qDebug() << "JSON Settings List" << (globalSettings_.isEmpty() ? "empty" : "received");
        Q_EMIT globalSettingsReceived(globalSettings_);
    }
    return true;
}

// Leaves securedKnown_ as it is. If an answer was known before, a pushed "true" followed by a
// "Q-Secured" of "true" is therefore not signalled again, while "false" is.
void HttpClient::confirmAllSecuredFromJsonPush(bool secured)
{
    secured_.store(secured);
    Q_EMIT securedStateConfirmed(secured);
    if (!secured)
        Q_EMIT securedState(false);
}

void HttpClient::invalidateSecureState(bool secure)
{
    secured_.store(secure);
    // The value stored above is provisional: with this flag down, the next "Q-Secured" answer is
    // signalled even if it matches.
    securedKnown_ = false;
    Q_EMIT securedStateConfirmed(secure);
    securityToken_.clear();
}

void HttpClient::forgetSecuredAnswer() { securedKnown_ = false; }

// All members are cleared before the first signal, so receivers that read the properties find no
// remains of the session. The empty securityTokenUpdate is needed as well: through handOverToken
// it takes the token out of the contract, which clearing securityToken_ does not do.
void HttpClient::logOut()
{
    wipe(password_);
    setCurrentUserName(QString());
    thisUserType_.clear();
    securityToken_.clear();
    Q_EMIT currentUserNameUpdate(QString());
    Q_EMIT thisUserTypeUpdate(QString());
    Q_EMIT securityTokenUpdate(QString());
}

} // namespace korvanta::tavrix::http_client
