// Command connection, reconnects and the security state of the server context.
#include "server_context/ContextInternals.h"
#include "server_context/TavrixPointcloudContext.h"

#include "messages/UiMsgStream.h"
#include "scene/ColorPickerModel.h"
#include "scene/TavrixPointcloudMapped.h"
#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "server_config/TavrixServerConfigurationsContext.h"
#include "tavrix_client/TavrixClient.h"
#include "utils/GUIUtils.h"
#include "zones/ZoneBackend.h"

#include <QDebug>
#include <QHostAddress>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

using korvanta::tavrix::ServerMessageBroker;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsgStream;

namespace {

using server_context::hostOf;

} // namespace

bool TavrixPointcloudContext::checkAddress(const QString& addr, const QString& port_string,
                                           quint16& port)
{
    const QString host = hostOf(addr);
    bool ok = false;
    const ushort parsed = port_string.toUShort(&ok, 10);
    port = ok ? parsed : DEFAULT_COMMAND_PORT;
    if (utils::GUIUtils::getInstance()->isIPAddress(host) && QHostAddress(host).isNull()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "Wrong format for the server address " << serverName_;
        msg.text() << "Wrong format for the server address provided" << addr << ":" << port;
        return false;
    }
    return true;
}

bool TavrixPointcloudContext::securedWithoutToken() const
{
    HttpClient* http = HttpClient::instance();
    return http->secured() && http->securityToken().isEmpty();
}

void TavrixPointcloudContext::askSecuredState()
{
    questionWanted_ = true;
    HttpClient::instance()->setServerIp(commandAddress_, HttpClient::securityPort());
    HttpClient::instance()->setServerName(serverName_);
    HttpClient::instance()->getSecured();
}

void TavrixPointcloudContext::stopAskingSecuredState()
{
    questionWanted_ = false;
    questionRetry_->stop();
    questionRetryMs_ = QUESTION_RETRY_FIRST_MS;
    questionFailureTold_ = false;
}

bool TavrixPointcloudContext::loginWanted() const { return loginWait_->isActive(); }

void TavrixPointcloudContext::setLoginWait(bool on)
{
    if (on == loginWait_->isActive())
        return;
    if (on)
        loginWait_->start();
    else
        loginWait_->stop();
    Q_EMIT loginWantedChanged(on);
}

void TavrixPointcloudContext::stopWaitingForLogin() { setLoginWait(false); }

void TavrixPointcloudContext::aimDataStreamAtKnownPort(bool monitor)
{
    if (!grpc_->hasServerState()) {
        dataAwaitsServerState_ = true;
        return;
    }
    dataAwaitsServerState_ = false;
    connectToTcpDataServer(commandAddress_,
                           monitor ? grpc_->getMonitorPortNumber() : grpc_->getConfigPortNumber());
}

void TavrixPointcloudContext::askWhileLoginWanted()
{
    HttpClient* http = HttpClient::instance();
    // Also once a failed login had the question asked again, whose
    // unchanged answer was not reported.
    const bool loginWanted = authState_ == 2 || securedWithoutToken();
    if (!loginWanted || commandsReady() || !http->securityToken().isEmpty()) {
        setLoginWait(false);
        return;
    }
    // An unanswered question is being asked again anyway.
    if (questionRetry_->isActive())
        return;
    http->setServerIp(commandAddress_, HttpClient::securityPort());
    http->getSecured();
}

void TavrixPointcloudContext::onSecuredStateUnanswered(QString url, QString reason)
{
    // One message for a run of unanswered questions: the server that is not
    // up yet, or restarts, is asked again and again.
    if (!std::exchange(questionFailureTold_, true)) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "HTTP Server Security Error [" << serverName_ << "]";
        msg.text() << "No answer from " << url << ": " << reason
                   << (questionWanted_ ? ". Asking again until the server answers." : "");
    }
    if (!questionWanted_)
        return;
    questionRetry_->start(questionRetryMs_);
    questionRetryMs_ = std::min(questionRetryMs_ * 2, QUESTION_RETRY_MAX_MS);
}

void TavrixPointcloudContext::restartFromSecuredQuestion()
{
    // Announced to the screens before the mode becomes pending: the
    // configuration mode ends with the connection that held it.
    const bool keptWhileStopped = !isCapturing_.load();
    disconnectFromCommandServer(false);
    // The screens keep a stopped server's site; it goes with the connection
    // all the same. The disconnect told them that nothing runs only when
    // live ran.
    if (keptWhileStopped)
        Q_EMIT serverStateRecieved(false, QString());
    clientMode_ = MODE_AUTH_PENDING;
    authState_ = 1;
    // A login after the server's return reconnects even when the server hands
    // out the token it had.
    lastSecurityToken_.clear();
    HttpClient::instance()->invalidateSecureState(false);
    askSecuredState();
}

void TavrixPointcloudContext::closeCommandConnection()
{
    if (!commandThread_.isRunning())
        return;
    const bool wasUp =
        isConnectedToCommands_ || clientMode_ == MODE_MONITOR || clientMode_ == MODE_CONFIGURATION;
    disconnectFromCommandServer(false);
    if (wasUp)
        notifyCommandsDisconnected();
}

bool TavrixPointcloudContext::commandsReady() const { return grpc_ && grpc_->isConnectionReady(); }

bool TavrixPointcloudContext::commandStands() const
{
    return commandsReady() && (clientMode_ == MODE_MONITOR || clientMode_ == MODE_CONFIGURATION);
}

void TavrixPointcloudContext::connectToCommandServer(QString addr, QString port_string,
                                                     QString server_name)
{
    if (clientMode_ == MODE_MONITOR || clientMode_ == MODE_CONFIGURATION) {
        disconnectFromCommandServer(false);
        if (authState_ == 2) {
            authState_ = 1;
            clientMode_ = MODE_AUTH_PENDING;
            lastSecurityToken_.clear();
        }
        HttpClient::instance()->invalidateSecureState(false);
        notifyCommandsDisconnected();
    }
    quint16 port = 0;
    if (!checkAddress(addr, port_string, port))
        return;
    // A login that a server wanted is no longer waited for: this connect
    // chooses a server afresh (also the same one), whose answer starts the
    // wait again when it wants a login.
    setLoginWait(false);
    commandAddress_ = addr;
    commandPort_ = port;
    serverName_ = server_name;
    Q_EMIT serverNameUpdated(serverName_);
    enterServerScene(serverKey());

    if (clientMode_ == MODE_AUTH_PENDING || securedWithoutToken()) {
        authState_ = 1;
        // Nothing reaches the server before its answer (and, when secured, a
        // login): a connection still being made goes.
        closeCommandConnection();
        // The answer is reported even when it repeats the last one, which
        // may have been about another server or an attempt given up (a
        // login popup closed): only the answer opens the login or the
        // connection. Not so for the question asked while an answer is
        // being handled, whose repetition must not be handled again.
        if (!handlingSecuredAnswer_)
            HttpClient::instance()->forgetSecuredAnswer();
        askSecuredState();
        return;
    }

    stopAskingSecuredState();
    setClientMode(MODE_NONE);
    setServerMode(0);
    isPaused_ = false;
    brecFileName_.clear();
    Q_EMIT brecFileChanged(brecFileName_);

    // The old client goes only once its command thread has stopped, so none
    // of its do-slots can run while or after it is destroyed.
    stopCommandThread(ULONG_MAX);
    deleteCommandClient();
    grpc_ = new TavrixClient();
    grpc_->attachToThread(&commandThread_);
    commandThread_.start();
    configurationsContext_ = std::make_unique<TavrixServerConfigurationsContext>(this);
    wireCommandClient();
    // The port as connected to: the screens may pass a text that is none
    // ("undefined" for an address typed without a port), and the colours are
    // kept under the server's real endpoint.
    tavrix_ui::ColorPickerModel::instance()->readColors(addr, QString::number(port));
    startCommandConnection();
}

void TavrixPointcloudContext::startCommandConnection()
{
    // The signal is queued from the command thread: once the client is left
    // behind (a login or another server), its connection's news is no
    // longer anyone's, and its gate drops it. The watch asks once and stays
    // connected: cutting it here could meet the command thread's next signal.
    TavrixClient* client = grpc_;
    auto asked = std::make_shared<bool>(false);
    connect(client, &TavrixClient::serverConnectionUpdated, client->gate(),
            [client, asked](bool connected, bool) {
                if (!connected || std::exchange(*asked, true))
                    return;
                client->requestServerState();
            });
    qDebug() << "Connecting to gRPC" << serverName_ << commandAddress_ << commandPort_;
    grpc_->connectToServer(commandAddress_, commandPort_, serverName_);
}

void TavrixPointcloudContext::onConnectedToCommands(bool connected, bool isDisconnected)
{
    if (connected && clientMode_ == MODE_AUTH_PENDING) {
        qDebug() << "onConnectedToCommands [1]";
        // The connection waits for the answer closed, so that no command
        // reaches a server that may want a login first.
        authState_ = 1;
        closeCommandConnection();
        askSecuredState();
        return;
    }
    qDebug() << "onConnectedToCommands [2]" << connected;
    isConnectedToCommands_ = connected;
    Q_EMIT connectedToCommands(connected, serverName_, commandAddress_,
                               QString::number(commandPort_));
    if (connected) {
        stopAskingSecuredState();
        // Every connection starts from an empty scene: behind the same
        // endpoint there may now be another server (or the same one with
        // zones and cameras changed meanwhile), and a delivered zone list
        // only adds and replaces. Zones, sensors, their health and the
        // cameras are asked for again.
        if (rootEntity_) {
            rootEntity_->clearServerScene();
            rootEntity_->reloadCameras();
            rootEntity_->requestSensorStateData();
        }
        zonesShown(true);
        siteAwaitsMode_ = true;
        QTimer::singleShot(0, this, [this] {
            if (clientMode_ == MODE_NONE) {
                // The initial monitor mode asks for the cameras.
                switchToMonitorMode();
                return;
            }
            if (!dataThread_.isRunning() && grpc_)
                aimDataStreamAtKnownPort(true);
            if (isCapturing_.load())
                getPTZCameraList();
        });
        grpc_->subscribeToServerDisconnect();
        return;
    }
    forgetSensorStates();
    if (isDisconnected) {
        {
            UiMsgStream msg(this, 2, false);
            msg.title() << "The connection to command server " << serverName_;
            msg.text() << "was disrupted at: " << commandAddress_ << ":" << commandPort_;
        }
        // Secured or not before, the server that comes back is asked again.
        restartFromSecuredQuestion();
        serverMode_ = 0;
        return;
    }
    if (authState_ == 2) {
        // The login's connection did not come up: back to the question,
        // asked until the server answers.
        restartFromSecuredQuestion();
    }
    isCapturing_.store(false);
    serverMode_ = 0;
    UiMsgStream msg(this, 1, false);
    msg.title() << "Failed to connect to command server " << serverName_;
    msg.text() << "Failed to connect to command server " << serverName_
               << " at: " << commandAddress_ << ":" << commandPort_;
}

QString TavrixPointcloudContext::serverKey() const
{
    return commandAddress_ + QLatin1Char(':') + QString::number(commandPort_);
}

void TavrixPointcloudContext::enterServerScene(const QString& server)
{
    if (server == sceneServer_)
        return;
    // Before the first connect the scene holds only the camera list kept
    // from the last run, shown until a server answers.
    const bool first = sceneServer_.isEmpty();
    sceneServer_ = server;
    // Data of another server is no return of this one's.
    dataLossTold_ = false;
    if (first)
        return;
    // Nothing of the previous server is shown for the next one.
    clearShownSite();
    // Whatever the screens were last told of the previous server's running
    // state (a refused first data connection clears it without a word),
    // they show no longer: its counter lines and lists go.
    isConnectedToCommands_ = false;
    isCapturing_.store(false);
    Q_EMIT serverStateRecieved(false, QString());
}

void TavrixPointcloudContext::clearShownSite()
{
    // Nothing of the data stream is drawn any more: neither what it had
    // decoded but not yet taken (the stopped stream's converter goes, and a
    // take that holds it ends first) nor the clouds it left in the render
    // buffer, which would otherwise stay until they age out.
    disconnectFromDataServer();
    {
        std::lock_guard<std::mutex> lock(data_->lock);
        data_->converter.reset();
    }
    {
        std::lock_guard<std::mutex> lock(takeLock_);
    }
    setRenderBuffer(TavrixPointcloudMapped::makeShared());
    // The geometry drops its copy of the old clouds now: no take may follow
    // that would have it read the empty buffer (a logout leaves nothing to
    // decode).
    Q_EMIT dataUpdated();
    if (rootEntity_)
        rootEntity_->clearServerScene();
    requestFrame();
    // The next scene's cameras wait for its server's list.
    cameraListAnswered_ = false;
    setCameraListReceived(false);
    // The cameras' windows are the site's too: left open, one would go on
    // playing a secured site's video after a logout, over the login popup.
    Q_EMIT serverSceneLeft();
}

void TavrixPointcloudContext::forgetSensorStates()
{
    if (rootEntity_)
        rootEntity_->forgetSensorStates();
}

void TavrixPointcloudContext::notifyCommandsDisconnected()
{
    forgetSensorStates();
    if (serverName_.isEmpty())
        return;
    isConnectedToCommands_ = false;
    Q_EMIT connectedToCommands(false, serverName_, commandAddress_, QString::number(commandPort_));
}

void TavrixPointcloudContext::disconnectFromCommandServer(bool force)
{
    // Read by the screens when told that nothing runs: what they show of a
    // server goes with its connection, not with a stop of live.
    isConnectedToCommands_ = false;
    dataAwaitsServerState_ = false;
    stopAskingSecuredState();
    // Also a login that the server wanted is no longer waited for (the
    // server removed from the list, its attempt cancelled, a logout that
    // asks afresh).
    setLoginWait(false);
    endModeRequests(QStringLiteral("the connection to the server ended"));
    disconnectFromDataServer();
    forgetSensorStates();
    tavrix_ui::ColorPickerModel::instance()->saveColors();
    tavrix_ui::ColorPickerModel::instance()->clearList();
    if (isCapturing_.exchange(false))
        Q_EMIT serverStateRecieved(false, QString());
    serverMode_ = 0;
    isPaused_ = false;
    // Before its connection ends: the calls that ending cancels report
    // nothing, and nothing it had delivered but not yet handed over is
    // taken any more.
    retireCommandClient();
    if (grpc_) {
        qDebug() << "Disconnecting from gRPC";
        grpc_->disconnectFromServer(force);
    }
    stopCommandThread(2000);
    // A disconnect queued to the command thread may not have run before the
    // thread stopped, and an attempt the monitor was making may connect
    // after it: such a client would go on receiving the server's pushes.
    // It ends here for good; the next connection makes a new one.
    if (grpc_)
        QMetaObject::invokeMethod(grpc_, "doDisconnectFromServer", Qt::DirectConnection);
}

void TavrixPointcloudContext::stopCommandThread(unsigned long waitMs)
{
    if (!commandThread_.isRunning())
        return;
    commandThread_.quit();
    commandThread_.wait(waitMs);
}

void TavrixPointcloudContext::retireCommandClient()
{
    if (grpc_)
        grpc_->retire();
}

void TavrixPointcloudContext::deleteCommandClient()
{
    if (!grpc_)
        return;
    // Its wiring goes with it; the thread it lives on has stopped.
    retireCommandClient();
    delete grpc_;
    grpc_ = nullptr;
}

void TavrixPointcloudContext::serverDisconnected()
{
    disconnectFromDataServer();
    notifyCommandsDisconnected();
}

void TavrixPointcloudContext::switchToServer(QString addr, QString port_string, QString server_name)
{
    notifyCommandsDisconnected();
    quint16 port = 0;
    if (!checkAddress(addr, port_string, port))
        return;
    // A configuration mode that ends with the old server's connection is
    // reported under the old server's name, before the new one is taken.
    endModeRequests(QStringLiteral("the connection to the server ended"));
    commandAddress_ = addr;
    commandPort_ = port;
    serverName_ = server_name;
    Q_EMIT serverNameUpdated(serverName_);
    reconnectAllUI();
}

void TavrixPointcloudContext::reconnectAll()
{
    serverMode_ = 0;
    isCapturing_.store(false);
    isPaused_ = false;
    brecFileName_.clear();
    if (!grpc_ || !grpc_->isConnectedTo(commandAddress_, commandPort_))
        connectToCommandServer(commandAddress_, QString::number(commandPort_), serverName_);
    const int port = dataPort();
    if (port != -1)
        connectToTcpDataServer(dataAddress(), static_cast<ushort>(port));
    if (grpc_)
        grpc_->requestServerState();
}

void TavrixPointcloudContext::reconnectAllUI()
{
    HttpClient::instance()->invalidateSecureState(false);
    disconnectFromDataServer();
    // Also a connection of MODE_NONE: the question comes first.
    closeCommandConnection();
    setClientMode(MODE_AUTH_PENDING);
    connectToCommandServer(commandAddress_, QString::number(commandPort_), serverName_);
    HttpClient::instance()->getSecured();
}

void TavrixPointcloudContext::wireSecurityReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    ServerMessageBroker* broker = c->messageBroker();
    // The broker signals on a transport thread: the logout runs on the GUI
    // thread.
    connect(broker, &ServerMessageBroker::httpServerCmdApplied, gate, [](QString, QString cmd) {
        if (cmd == QLatin1String("EnableUser(false)"))
            HttpClient::instance()->logOut();
    });
    connect(broker, &ServerMessageBroker::httpServerCmdApplied, gate,
            calling(&TavrixPointcloudContext::userInfoChangedOnServer));
    connect(c, &TavrixClient::userLogFileDownloaded, gate,
            calling(&TavrixPointcloudContext::userLogFileDownloaded));
}

void TavrixPointcloudContext::onSecuredState(bool secured)
{
    const QScopedValueRollback<bool> handling(handlingSecuredAnswer_, true);
    stopAskingSecuredState();
    if (authState_ == 1) {
        // A server found secured gets no command before a login, whatever
        // connection was made before it answered, and shows nothing of its
        // site before it either: its clouds, zones, sensors and objects go,
        // and the screens are told it does
        // not run, as when its connection is closed (also when they were told
        // so already), so that its counter lines and lists go too. The
        // login's connection brings them again.
        if (secured) {
            // The attempt ends here, waiting for a login: told as any
            // attempt's end, so that the server list keeps the server (a
            // later CANCEL or closed login popup leaves it there).
            if (commandThread_.isRunning())
                disconnectFromCommandServer(false);
            notifyCommandsDisconnected();
            clearShownSite();
            isCapturing_.store(false);
            Q_EMIT serverStateRecieved(false, QString());
        }
        setClientMode(secured ? MODE_AUTH_PENDING : MODE_NONE);
        Q_EMIT recievedSecuredState(secured);
        connectToCommandServer(commandAddress_, QString::number(commandPort_), serverName_);
    } else {
        // A connection that stands keeps the mode the server granted: no
        // new connection follows that would bring the initial monitor mode.
        if (!commandStands())
            setClientMode(MODE_NONE);
        reconnectAll();
    }
    authState_ = secured ? 2 : 1;
    if (secured)
        setLoginWait(true);
}

void TavrixPointcloudContext::onSecurityTokenUpdate(QString token)
{
    if (!token.isEmpty()) {
        if (token != lastSecurityToken_) {
            if (!commandStands())
                setClientMode(MODE_NONE);
            reconnectAll();
        }
        authState_ = 2;
        lastSecurityToken_ = token;
        return;
    }
    // A logout: nothing of a secured site stays on screen until the next
    // login, the stream's last clouds and objects no more than its zones.
    clearShownSite();
    setClientMode(MODE_NONE);
    authState_ = 1;
    lastSecurityToken_ = token;
    reconnectAllUI();
}

void TavrixPointcloudContext::onUserExpired(QString userName)
{
    UiMsgStream msg(this, 2, false);
    msg.title() << "Password Expired for User " << userName;
    msg.text() << "The password is expired for user " << userName
               << ". To generate a new \npassword please contact admin.";
}
