// The connection of TavrixClient: connect and disconnect, the monitor thread
// with its reconnect loop, the connection listener, the mode switches and the
// server's port numbers.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

#include <chrono>

namespace korvanta::tavrix {

namespace {

// Pause between a wake-up of the monitor and its next attempt.
constexpr std::chrono::milliseconds MONITOR_PAUSE{50};

} // namespace

void TavrixClient::connectToServer(const QString& address, quint16 port, const QString& name)
{
    const std::string addressText = address.toStdString();
    bool sameAddress = false;
    {
        std::lock_guard<std::mutex> guard(endpointMutex);
        sameAddress = addressText == serverAddress;
    }
    if (sameAddress && connected &&
        checkConnectionReady("korvanta::tavrix::TavrixClient::isConnectedToServer")) {
        logger.debugStream() << "Client already connected to server " << name.toStdString() << "["
                             << addressText << ":" << port << "]";
        return;
    }
    {
        std::lock_guard<std::mutex> guard(endpointMutex);
        serverAddress = addressText;
        serverPort = port;
        serverName = name.toStdString();
    }
    QMetaObject::invokeMethod(this, "doConnectToServer", Qt::QueuedConnection);
}

void TavrixClient::doConnectToServer()
{
    if (!running || !transport->isRunning()) {
        return;
    }
    disconnectRequested = false;
    wakeMonitor();
}

void TavrixClient::wakeMonitor()
{
    {
        std::lock_guard<std::mutex> guard(monitorMutex);
        wakeFlag = true;
    }
    monitorCondition.notify_one();
}

void TavrixClient::monitorServerConnection()
{
    while (running) {
        {
            std::unique_lock<std::mutex> lock(monitorMutex);
            monitorCondition.wait(lock, [this] { return wakeFlag || !running; });
            // Taken with the mutex held: a wake-up meanwhile stays set and
            // starts the next round at once.
            if (wakeFlag && running) {
                std::this_thread::sleep_for(MONITOR_PAUSE);
            }
            wakeFlag = false;
        }
        if (!running) {
            break;
        }
        if (connected) {
            subscribeServerTopics();
            continue;
        }
        if (disconnectRequested) {
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(stateMutex);
            serverVersion.clear();
            cachedServerState.set_mode(protobuf::LIVE);
            // The first state of the next connection reports capturing anew.
            cachedServerState.set_is_capturing(false);
            pendingZoneLists = 0;
        }
        const Endpoint server = endpoint();
        logger.infoStream() << "Trying to connect to server [" << server.name << "/"
                            << server.address << "] ...";
        transport->tryConnectToServer(server.address + ":" + std::to_string(server.port));
        if (running) {
            Q_EMIT connectToServerResponse(transport->isConnectedToServer());
        }
    }
    logger.traceStream() << "Stopped monitoring server connection status";
}

void TavrixClient::onConnectToServerResponse(bool isConnected)
{
    if (!running) {
        return;
    }
    // The response may be older than a loss that the listener has already
    // seen while the connected flag was still clear: trust the transport now.
    const bool nowConnected = isConnected && transport->isConnectedToServer();
    if (!nowConnected && connected) {
        // The listener saw this connection up and has not yet reported its
        // loss, which the transport has already marked: clearing the flag here
        // would hide that loss from it. Its report wakes the monitor and tells
        // the screens of the disruption.
        return;
    }
    connected = nowConnected;
    wakeMonitor();
    if (!nowConnected) {
        std::lock_guard<std::mutex> guard(stateMutex);
        serverVersion.clear();
    }
    Q_EMIT serverConnectionUpdated(nowConnected, false);
    if (nowConnected) {
        sendAwaitedReads();
    }
}

void TavrixClient::onConnectionStatus(bool status)
{
    if (!running) {
        return;
    }
    const bool wasConnected = connected.exchange(status);
    if (status || !wasConnected) {
        return;
    }
    wakeMonitor();
    Q_EMIT serverConnectionUpdated(false, true);
}

void TavrixClient::disconnectFromServer(bool force)
{
    // Set first: even when the guard below drops the request, the monitor
    // must not reconnect against the operator's wish.
    const bool wasConnected = connected;
    disconnectRequested = true;
    if (!wasConnected) {
        return;
    }
    if (force) {
        QMetaObject::invokeMethod(this, "doDisconnectFromServer", Qt::DirectConnection);
        return;
    }
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::disconnectFromServer")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doDisconnectFromServer", Qt::QueuedConnection);
}

void TavrixClient::doDisconnectFromServer()
{
    connected = false;
    disconnectRequested = true;
    // Reads wait for a connection of this server, which has ended for good.
    sensorOriginsAwaited = false;
    publishersAwaited = false;
    if (transport) {
        transport->disconnectFromServer();
        transport->shutdown();
    }
}

void TavrixClient::subscribeToServerDisconnect()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::subscribeToServerDisconnect")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSubscribeToServerDisconnect", Qt::QueuedConnection);
}

void TavrixClient::doSubscribeToServerDisconnect()
{
    transport->subscribeToServerConnection([this](bool status) {
        if (!status && running) {
            Q_EMIT disconnectedFromServer();
        }
    });
}

void TavrixClient::switchToConfigMode()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::switchToConfigMode")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSwitchToConfigMode", Qt::QueuedConnection);
}

void TavrixClient::doSwitchToConfigMode()
{
    transport->requestSwitchConfigMode(
        [this](bool switched) {
            if (!running) {
                return;
            }
            if (switched) {
                logger.infoStream() << "Switched to config mode";
            }
            Q_EMIT switchedToConfigMode(switched, QString());
        },
        [this](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            logger.warnStream() << grpcStatusText(status);
            Q_EMIT switchedToConfigMode(false, QString::fromStdString(status.error_message()));
        });
}

void TavrixClient::switchToMonitorMode()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::switchToMonitorMode")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSwitchToMonitorMode", Qt::QueuedConnection);
}

void TavrixClient::doSwitchToMonitorMode()
{
    const bool switched = transport->requestSwitchToMonitorMode();
    Q_EMIT switchedToMonitorMode(switched, QString());
}

quint16 TavrixClient::usablePort(int reported, quint16 fallback)
{
    return reported > 0 && reported <= 65535 ? static_cast<quint16>(reported) : fallback;
}

bool TavrixClient::isConnectedTo(const QString& address, quint16 port) const
{
    if (!connected) {
        return false;
    }
    const Endpoint server = endpoint();
    return server.address == address.toStdString() && server.port == port;
}

quint16 TavrixClient::getConfigPortNumber() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return usablePort(cachedServerState.configure_client_port_number(), defaultConfigurePort);
}

bool TavrixClient::hasServerState() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return serverStateKnown;
}

quint16 TavrixClient::getMonitorPortNumber() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return usablePort(cachedServerState.monitor_client_port_number(), defaultMonitorPort);
}

} // namespace korvanta::tavrix
