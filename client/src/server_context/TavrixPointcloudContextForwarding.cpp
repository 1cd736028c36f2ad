// Result forwarding and mode switching of the server context.
#include "server_context/TavrixPointcloudContext.h"

#include "messages/StatusBarMessageModel.h"
#include "messages/UiMsgStream.h"
#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "server_context/ContextInternals.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <utility>

using korvanta::tavrix::ServerMessageBroker;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsgStream;
using Ctx = TavrixPointcloudContext;

void TavrixPointcloudContext::zonesShown(bool requestZones)
{
    tavrix_ui::ZoneBackend::instance()->updateZonesFromSensorLocation(requestZones);
    showZones_ = true;
    Q_EMIT showingZones(true);
}

void TavrixPointcloudContext::showLiveSite(bool liveStartTold)
{
    // The screens keep what the server holds while live is stopped; what
    // they showed last was the recording's.
    readLiveSite(liveStartTold);
    if (rootEntity_)
        rootEntity_->reloadCameras();
}

void TavrixPointcloudContext::readLiveSite(bool liveStartTold)
{
    // The zone lists are read though the server does not capture: it keeps
    // its zones then.
    tavrix_ui::ZoneBackend::instance()->readServerZones();
    showZones_ = true;
    Q_EMIT showingZones(true);
    tavrix_ui::TavrixCounterLines::instance()->getCounterLines();
    // The rule screens read the rules with the PTZ time switching and
    // stitching values once the server tells that its rules are enabled, as
    // on a live start; a server whose rules are disabled shows none. A live
    // start told just now has them ask already.
    if (liveStartTold)
        getRules();
    else
        requestRulesEnabledState();
}

void TavrixPointcloudContext::setShowZones(bool show, bool requestZones)
{
    if (show)
        tavrix_ui::ZoneBackend::instance()->updateZonesFromSensorLocation(requestZones);
    showZones_ = show;
    Q_EMIT showingZones(show);
}

void TavrixPointcloudContext::wireCommandClient()
{
    if (!rootEntity_)
        logMissingSceneRoot();
    wireModeReplies();
    wireRecordingReplies();
    wireZoneReplies();
    wireRuleReplies();
    wirePtzReplies();
    wireSensorReplies();
    wireSecurityReplies();
}

void TavrixPointcloudContext::wireModeReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    connect(c, &TavrixClient::switchedToConfigMode, gate, calling(&Ctx::onSwitchedToConfigMode));
    connect(c, &TavrixClient::serverConnectionUpdated, gate, calling(&Ctx::onConnectedToCommands));
    connect(c, &TavrixClient::switchedToMonitorMode, gate, calling(&Ctx::onSwitchedToMonitorMode));
    connect(c, &TavrixClient::serverModeChanged, gate, calling(&Ctx::onServerModeChanged));
    connect(c, &TavrixClient::liveStarted, gate, [this](bool success, QString error) {
        Q_EMIT liveStarted(success, error);
        if (!success) {
            // No state follows a refused start: the next is another's.
            ownStartAwaitsState_ = false;
            return;
        }
        zonesShown(true);
        getRules();
        getCameraModelsData();
        getPTZCameraList();
    });
    connect(c, &TavrixClient::liveStopped, gate, [this](bool success, QString error) {
        Q_EMIT liveStopped(success, error);
        Q_EMIT dataDisconnected();
        releaseHeldClouds();
        lastTakeTimeNs_.fetch_sub(std::int64_t(86400) * 1000000000);
        if (rootEntity_)
            rootEntity_->clearTrackables();
        // The take that clears the view needs a frame.
        requestFrame();
        // The zones stay: the server keeps them (and its rules and counter
        // lines) while live is stopped, and the next start reads them anew.
        // Nothing is asked meanwhile: lists are asked only while capturing.
        showZones_ = true;
        Q_EMIT showingZones(true);
        data_->firstBlockPending.store(true);
    });
    connect(c, &TavrixClient::serverStateRecieved, gate, [this](bool running, QString error) {
        // Only the first state after the initial monitor switch may owe the
        // camera list and the camera models: a client that joins a server
        // already capturing sees no live start.
        const bool askCameras = std::exchange(cameraListAwaitsState_, false);
        // A start of another client's shows only here, and so does a server
        // joined while it captures: nothing else asks for the camera list
        // (fields of view, camera credentials, the PTZ tab's cameras) then.
        // This client's own start asks with its answer, before or after
        // this state.
        const bool ownStart = std::exchange(ownStartAwaitsState_, false);
        if (running == isCapturing_.load())
            return;
        isCapturing_.store(running);
        // A state that comes before the initial monitor switch (the
        // server's first push may overtake it) leaves the camera list and
        // the camera models to that switch, which finds the server
        // capturing: asked here, the models were never asked for and the
        // list was asked twice.
        const bool joining = clientMode_ == MODE_NONE;
        if (running) {
            zonesShown(true);
            if (rootEntity_)
                rootEntity_->reloadCameras();
            if (askCameras && !joining)
                getCameraModelsData();
            if ((askCameras || !ownStart) && !joining)
                getPTZCameraList();
        } else {
            // A stream cut meanwhile brings no more clouds.
            releaseHeldClouds();
            // An answer taken just before this stop may have cleared the
            // zones and asked for them when the command client knew of the
            // stop already: held back for the next start, they would be
            // missing from the stopped site.
            if (grpc_)
                grpc_->readHeldZoneLists();
        }
        Q_EMIT serverStateRecieved(running, error);
    });
    connect(c, &TavrixClient::serverVersionChanged, gate, calling(&Ctx::serverVersionChanged));
    connect(c, &TavrixClient::disconnectedFromServer, gate, calling(&Ctx::serverDisconnected));
    connect(
        c, &TavrixClient::portNumberChanged, gate,
        [this](ushort config_port, ushort monitor_port) {
            // From a connection closed for the secured-state question.
            if (clientMode_ == MODE_AUTH_PENDING)
                return;
            // The running stream is forgotten, not stopped.
            dataStreamKind_ = 0;
            const bool monitor = clientMode_ == MODE_NONE || clientMode_ == MODE_MONITOR;
            connectToTcpDataServer(commandAddress_, monitor ? monitor_port : config_port);
        },
        Qt::QueuedConnection);
    connect(
        c, &TavrixClient::firstServerStateReceived, gate,
        [this] {
            // Its ports, when it told any, re-aimed the stream already;
            // a state that told none leaves the default ports.
            if (!std::exchange(dataAwaitsServerState_, false) || dataThread_.isRunning() ||
                clientMode_ == MODE_AUTH_PENDING)
                return;
            const bool monitor = clientMode_ == MODE_NONE || clientMode_ == MODE_MONITOR;
            aimDataStreamAtKnownPort(monitor);
        },
        Qt::QueuedConnection);
    connect(c, &TavrixClient::receivedServerMessage, gate,
            [](korvanta::tavrix::TavrixServerMsgPtr message) {
                StatusBarMessageModel::getInstance()->formatServerMessage(std::move(message));
            });
    connect(c, &TavrixClient::tracksReset, gate, calling(&Ctx::tracksReset));
}

// Every switch the screens ask for ends in an answer: from the server, or
// from here when no connection could carry it. The data stream stays as it
// is until the server grants the switch, so a refused switch changes nothing.
void TavrixPointcloudContext::switchToConfigMode()
{
    if (clientMode_ == MODE_CONFIGURATION) {
        Q_EMIT switchedToConfigMode(true, QString());
        return;
    }
    // A second request while the first waits is answered with the first.
    if (modeRequest_ == ModeRequest::Configuration)
        return;
    if (modeRequest_ == ModeRequest::Monitor) {
        refuseConfigMode(QStringLiteral("a monitor-mode request is waiting"));
        return;
    }
    if (clientMode_ == MODE_AUTH_PENDING && HttpClient::instance()->secured()) {
        refuseConfigMode(QStringLiteral("log in first"));
        return;
    }
    if (clientMode_ != MODE_MONITOR || !commandsReady()) {
        refuseConfigMode(QStringLiteral("the connection to the server is not ready"));
        return;
    }
    modeRequest_ = ModeRequest::Configuration;
    grpc_->switchToConfigMode();
}

void TavrixPointcloudContext::refuseConfigMode(const QString& reason)
{
    {
        UiMsgStream msg(this, 1, false);
        msg.title() << "Cannot switch to config mode [" << serverName_ << "]";
        msg.text() << "Cannot switch to config mode: " << reason;
    }
    Q_EMIT switchedToConfigMode(false, reason);
}

void TavrixPointcloudContext::switchToMonitorMode()
{
    if (clientMode_ == MODE_NONE) {
        // The initial monitor mode comes with a connection: asked for while
        // there is none (the server list asks before every switch, also
        // after the old server went away), it would report the mode for a
        // server that is not there.
        if (commandsReady())
            onSwitchedToMonitorMode(true, QStringLiteral("Initial monitor mode started"));
        return;
    }
    if (clientMode_ != MODE_CONFIGURATION || modeRequest_ == ModeRequest::Monitor)
        return;
    if (!commandsReady()) {
        // The server's lease of configuration mode ends with the connection.
        endModeRequests(QStringLiteral("the connection to the server is not ready"));
        return;
    }
    modeRequest_ = ModeRequest::Monitor;
    grpc_->switchToMonitorMode();
}

void TavrixPointcloudContext::endModeRequests(const QString& reason)
{
    const ModeRequest request = std::exchange(modeRequest_, ModeRequest::None);
    if (request == ModeRequest::Configuration)
        refuseConfigMode(reason);
    if (clientMode_ != MODE_CONFIGURATION && request != ModeRequest::Monitor)
        return;
    renderPaused_.store(false);
    if (clientMode_ == MODE_CONFIGURATION)
        setClientMode(MODE_MONITOR);
    {
        UiMsgStream message(this, 0, false);
        message.title() << "Switched to monitor mode [" << serverName_ << "]";
        message.text() << "Switched to monitor mode: " << reason;
    }
    Q_EMIT switchedToMonitorMode(true, reason);
    Q_EMIT initialSwitchedToMonitorMode();
}

void TavrixPointcloudContext::onSwitchedToConfigMode(bool switched, QString error)
{
    const bool asked = modeRequest_ == ModeRequest::Configuration;
    if (asked)
        modeRequest_ = ModeRequest::None;
    // An answer that comes after its connection ended (the screens have had
    // theirs, and the lease went with the connection) changes nothing.
    if (!asked && !(switched && clientMode_ == MODE_CONFIGURATION)) {
        qDebug() << "Ignored a configuration-mode answer" << switched << "in mode" << clientMode_;
        return;
    }
    if (switched) {
        {
            UiMsgStream msg(this, 0, false);
            msg.title() << "Switched to config mode [" << serverName_ << "]";
            msg.text() << "Switched to config mode: "
                       << (error.isEmpty() ? QStringLiteral("Switched to config mode") : error);
        }
        if (grpc_)
            Q_EMIT grpc_->requestTCPPublisherSettings();
        setClientMode(MODE_CONFIGURATION);
        if (grpc_) {
            aimDataStreamAtKnownPort(false);
            grpc_->getConfigList();
            grpc_->requestServerState();
        }
        if (isCapturing_.load()) {
            zonesShown(true);
            getRules();
            getPTZCameraList();
        }
    } else {
        UiMsgStream msg(this, 1, false);
        msg.title() << "Cannot switch to config mode [" << serverName_ << "]";
        msg.text() << "Cannot switch to config mode: "
                   << (error.isEmpty() ? QStringLiteral("Cannot switch to config mode") : error);
    }
    Q_EMIT switchedToConfigMode(switched, error);
}

void TavrixPointcloudContext::onSwitchedToMonitorMode(bool switched, QString msg)
{
    const bool initial = clientMode_ == MODE_NONE;
    if (!initial) {
        // The command client's answer: after the connection ended, the
        // screens have had theirs (endModeRequests).
        if (modeRequest_ != ModeRequest::Monitor) {
            qDebug() << "Ignored a monitor-mode answer in mode" << clientMode_;
            return;
        }
        modeRequest_ = ModeRequest::None;
    }
    renderPaused_.store(false);
    if (switched) {
        {
            UiMsgStream message(this, 0, false);
            message.title() << "Switched to monitor mode [" << serverName_ << "]";
            message.text() << "Switched to monitor mode: "
                           << (msg.isEmpty() ? QStringLiteral("Switched to monitor mode") : msg);
        }
        if (initial && grpc_) {
            grpc_->requestServerState();
            // The initial switch comes before the server's state is known:
            // a client joining a server that already captures would
            // otherwise show no camera (no field of view, no camera
            // credentials) until the next mode switch.
            cameraListAwaitsState_ = !isCapturing_.load();
            if (isCapturing_.load())
                getCameraModelsData();
        }
        if (isCapturing_.load())
            getPTZCameraList();
        setClientMode(MODE_MONITOR);
        if (grpc_)
            aimDataStreamAtKnownPort(true);
    } else {
        UiMsgStream message(this, 1, false);
        message.title() << "Cannot switch to monitor mode [" << serverName_ << "]";
        message.text() << "Cannot switch to monitor mode: "
                       << (msg.isEmpty() ? QStringLiteral("Cannot switch to monitor mode") : msg);
    }
    Q_EMIT switchedToMonitorMode(switched, msg);
    Q_EMIT initialSwitchedToMonitorMode();
}

void TavrixPointcloudContext::onServerModeChanged(ushort mode)
{
    if (mode == 0) {
        Q_EMIT playbackStopped(true, QString());
        Q_EMIT liveStarted(isCapturing_.load(), QString());
    } else if (mode == 1) {
        Q_EMIT liveStopped(true, QString());
        Q_EMIT playbackStarted(isCapturing_.load(), QString());
    }
    // Every answer to a state request reports the mode, changed or not.
    // Back from a playback, the server shows its live site; otherwise its
    // zones are read while it captures, and a stopped server's stay as last
    // read (cleared, they could not be read until live started).
    const bool joined = std::exchange(siteAwaitsMode_, false);
    if (mode == 0 && serverMode() == 1) {
        showLiveSite(isCapturing_.load());
    } else if (isCapturing_.load()) {
        zonesShown(true);
    } else if (joined) {
        // Joined while the server does not capture, the screens show the
        // site it holds as a client connected when it stopped still does:
        // with live stopped, and also in a recording it stopped in (a
        // playback paused and then left for LIVE, or played to its end),
        // where it keeps its site as well. Nothing else reads it until
        // live starts. The sensors were asked for with the connection, and
        // the camera list that the initial monitor mode owes only a
        // capturing server is read too: the view draws the cameras' fields
        // of view from it.
        readLiveSite(false);
        getCameraModelsData();
        getPTZCameraList();
    }
    setServerMode(mode);
}

void TavrixPointcloudContext::onDatasetDownloadCancelled(bool cancelled, QString fileName)
{
    // With cancelled false the download had completed: the recording stays.
    if (cancelled && !fileName.isEmpty() && QFileInfo::exists(fileName)) {
        if (!QFile::remove(fileName))
            getLogger().warn("Could not remove the cancelled download " + fileName.toStdString());
    }
    Q_EMIT datasetDownloadCancelled(cancelled, fileName);
}

void TavrixPointcloudContext::wireZoneReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    if (rootEntity_) {
        // The scene root may go before the client's gate.
        const QPointer<TavrixRootEntity> root = rootEntity_;
        connect(c, &TavrixClient::eventZonesDelivered, gate, [root](korvanta::tavrix::ZonesMap z) {
            if (root)
                root->applyEventZones(z, true);
        });
        connect(c, &TavrixClient::exclusionZonesDelivered, gate,
                [root](korvanta::tavrix::ZonesMap z) {
                    if (root)
                        root->applyExclusionZones(z, true);
                });
        connect(c, &TavrixClient::inclusionZonesDelivered, gate,
                [root](korvanta::tavrix::ZonesMap z) {
                    if (root)
                        root->applyInclusionZones(z, true);
                });
    }
    connect(c->messageBroker(), &ServerMessageBroker::counterLineStateChanged, gate,
            calling(&Ctx::onCounterLineStateChanged), Qt::QueuedConnection);
    connect(c, &TavrixClient::tavrixZoneAdded, gate, calling(&Ctx::onZoneReply));
    connect(c, &TavrixClient::tavrixZoneEdited, gate, calling(&Ctx::onZoneReply));
    connect(c, &TavrixClient::tavrixZoneRemoved, gate, calling(&Ctx::onZoneReply));
    connect(c, &TavrixClient::zoneViolationLogFileDownloaded, gate,
            calling(&Ctx::zoneViolationLogFileDownloaded));
}

void TavrixPointcloudContext::onZoneReply(bool success, QString)
{
    if (rootEntity_)
        rootEntity_->setProperty("zoneRejected", !success);
}

void TavrixPointcloudContext::onCounterLineStateChanged(QString msg)
{
    tavrix_ui::TavrixCounterLines::instance()->onCounterLineJsonPush(msg);
}
