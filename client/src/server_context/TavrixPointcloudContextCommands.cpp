/*
 * Carries the screens' playback, recording, sensor and camera commands to the command client and
 * wires the client's answers back to the context's signals. A command leaves through grpc_, and
 * its result returns later through connections made by the two wire methods, so a command method
 * does not wait for an outcome. Starting a source first resets the decoded stream and the pause
 * flag, then sends the command and reloads the sensor colours. Drawing follows renderPaused_ and
 * stepRequested_, which are also set straight from client and broker signals. The wiring needs a
 * live client, and the sensor wiring its configurations context too.
 */
#include "server_context/TavrixPointcloudContext.h"

#include "messages/UiMsgStream.h"
#include "scene/ColorPickerModel.h"
#include "scene/TavrixPointcloudMapped.h"
#include "scene/TavrixRootEntity.h"
#include "security/SensorCredentialsControl.h"
#include "server_config/TavrixServerConfigurationsContext.h"
#include "server_context/ContextInternals.h"
#include "server_context/RecordDirectory.h"
#include "server_context/SensorNames.h"
#include "settings/TavrixVisualizerSettings.h"
#include "stream/RawDataToCloudConverter.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/ZoneBackend.h"

#include <grpc_client/CommandInterfaceClientPtz.h>

#include <QDebug>
#include <QPointer>

using korvanta::tavrix::ServerMessageBroker;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::messaging::UiMsgStream;
using tavrix_ui::ColorPickerModel;
using tavrix_ui::ZoneBackend;
namespace sc = korvanta::server_context;
using Ctx = TavrixPointcloudContext;

using server_context::LEVEL_INFO;
using server_context::LEVEL_WARN;

// Forwarding invokables: the command client checks its connection and warns
// when there is none; without a client there is nobody to ask.

void TavrixPointcloudContext::wireRecordingReplies()
{
    TavrixClient* c = grpc_;
    // The gate is the context object of every connection below, so the wiring ends with this
    // client: retiring it drops replies that were delivered but not yet handled. A connection made
    // with `this` as its context would outlive the client and could bring an old server's news to
    // the next one.
    QObject* gate = c->gate();
    ServerMessageBroker* broker = c->messageBroker();
    connect(c, &TavrixClient::bRecListReceived, gate, calling(&Ctx::bRecListReceived));
    // A refused start takes down the flag that startLive or startPlayback raised, as no server
    // state will follow it. The cameras are reloaded after either outcome.
    connect(c, &TavrixClient::playbackStarted, gate, [this](bool success, QString error) {
        Q_EMIT playbackStarted(success, error);
        if (success)
            zonesShown(true);
        else
            ownStartAwaitsState_ = false;
        if (rootEntity_)
            rootEntity_->reloadCameras();
    });
    connect(c, &TavrixClient::playbackStopped, gate, [this](bool success, QString error) {
        Q_EMIT playbackStopped(success, error);
        // The recording's zones stay until the server has left it. Left,
        // it does not capture: a live start would come with its next state
        // (and have the screens ask for the rules).
        if (success)
            showLiveSite(false);
    });
    connect(c, &TavrixClient::playbackPaused, gate, calling(&Ctx::playbackPaused));
    // Runs on the thread that emits the reply, so drawing holds without waiting for the GUI
    // thread's event loop. The flag follows the server's answer: a pause that failed leaves it
    // false.
    connect(
        c, &TavrixClient::playbackPaused, gate,
        [this](bool success, QString) { renderPaused_.store(success); }, Qt::DirectConnection);
    connect(c, &TavrixClient::playbackResumed, gate, calling(&Ctx::playbackResumed));
    // resumePlayback clears the flag before the server has answered, so a refusal must put it
    // back: success = false stores true and drawing is held again, success = true leaves it false.
    connect(
        c, &TavrixClient::playbackResumed, gate,
        [this](bool success, QString) { renderPaused_.store(!success); }, Qt::DirectConnection);
    connect(c, &TavrixClient::playbackReplayed, gate, calling(&Ctx::playbackReplayed));
    connect(c, &TavrixClient::datasetDownloaded, gate, calling(&Ctx::datasetDownloaded));
    connect(c, &TavrixClient::datasetDownloadCancelled, gate,
            calling(&Ctx::onDatasetDownloadCancelled));
    connect(c, &TavrixClient::playbackStepped, gate, calling(&Ctx::playbackStepped));
    connect(broker, &ServerMessageBroker::replayCompleted, gate, calling(&Ctx::playbackCompleted));
    // At its end the server stays in the recording, stopped, and holds its
    // site: the screens read it again (on the GUI thread: the broker signals
    // on a transport thread). Cleared, the zones and rules could not be read
    // until LIVE was chosen.
    connect(broker, &ServerMessageBroker::replayCompleted, gate,
            [this](QString) { readLiveSite(false); });
    // Called directly on the broker's signalling thread, so keep GUI work out of it. The step flag
    // goes up before the frame is asked for, so that a frame starting at once already finds it.
    connect(
        broker, &ServerMessageBroker::playbackStepped, gate,
        [this](QString) {
            stepRequested_.store(true);
            requestFrame();
        },
        Qt::DirectConnection);
    connect(broker, &ServerMessageBroker::recordStarted, gate, calling(&Ctx::recordStarted));
    connect(broker, &ServerMessageBroker::recordStopped, gate, calling(&Ctx::recordStopped));
    connect(broker, &ServerMessageBroker::serverOutOfDiskSpace, gate, [this] {
        UiMsgStream msg(this, 2, false);
        msg.title() << "Out Of Disk Space";
        msg.text() << "Cannot Record: Out of disk space";
    });
    connect(c, &TavrixClient::recordingStatusUpdate, gate, calling(&Ctx::recordingStatusUpdate));
    connect(c, &TavrixClient::recordingParametersUpdate, gate,
            calling(&Ctx::recordingParametersUpdate));
    // Only a change is passed on. Disconnecting and reconnecting set isPaused_ to false, so a
    // server then found paused is reported again, while one found running is not.
    connect(c, &TavrixClient::playbackPausedOnServer, gate, [this](bool paused) {
        if (paused == isPaused_)
            return;
        isPaused_ = paused;
        renderPaused_.store(paused);
        Q_EMIT playbackPausedOnServer(isPaused_);
    });
    connect(c, &TavrixClient::brecFileChanged, gate, [this](QString name) {
        // Asked before the name is compared, so the publisher settings are requested again even
        // when the same recording is reported twice.
        if (grpc_)
            Q_EMIT grpc_->requestTCPPublisherSettings();
        // connectToCommandServer clears the stored name and announces that, so a recording
        // reported after a fresh connection counts as a change even if it is the one shown before.
        if (name == brecFileName_)
            return;
        brecFileName_ = name;
        // A server that plays (or pauses) the chosen recording shows its
        // zones. One chosen while nothing is captured stays in the site it
        // holds, stopped: its zones stay as last read (cleared, they could
        // not be read until a start, and LIVE chosen next reads nothing).
        if (!brecFileName_.isEmpty() && isCapturing_.load())
            zonesShown(true);
        Q_EMIT brecFileChanged(brecFileName_);
    });
    connect(c, &TavrixClient::bRecSet, gate, calling(&Ctx::setBrecResponse));
}

void TavrixPointcloudContext::speedUpPlayback()
{
    if (grpc_)
        grpc_->speedUpPlayback();
}

void TavrixPointcloudContext::slowDownPlayback()
{
    if (grpc_)
        grpc_->slowDownPlayback();
}

// Leaves renderPaused_ alone: drawing stops only once the server confirms the pause, whereas a
// resume lets drawing go on at once.
void TavrixPointcloudContext::pausePlayback()
{
    if (grpc_)
        grpc_->pausePlayback();
}

void TavrixPointcloudContext::seekPlayback(qlonglong sec, int nanosec)
{
    if (grpc_)
        grpc_->seekPlayback(sec, nanosec);
}

void TavrixPointcloudContext::stepPlayback(qlonglong sec, int nanosec)
{
    if (grpc_)
        grpc_->stepPlayback(sec, nanosec);
}

void TavrixPointcloudContext::requestServerState()
{
    if (grpc_)
        grpc_->requestServerState();
}

void TavrixPointcloudContext::requestResetTracks()
{
    if (grpc_)
        grpc_->requestResetTracks();
}

void TavrixPointcloudContext::requestCancelDatasetDownload()
{
    if (grpc_)
        grpc_->requestCancelDatasetDownload();
}

void TavrixPointcloudContext::startPointCloudRecording()
{
    if (grpc_)
        grpc_->startPointCloudRecording();
}

void TavrixPointcloudContext::stopPointCloudRecording()
{
    if (grpc_)
        grpc_->stopPointCloudRecording();
}

void TavrixPointcloudContext::requestBrecList()
{
    if (grpc_)
        grpc_->requestBrecList();
}

void TavrixPointcloudContext::requestRecordingStatus()
{
    if (grpc_)
        grpc_->requestRecordingStatus();
}

void TavrixPointcloudContext::requestRecordingParameters()
{
    if (grpc_)
        grpc_->requestRecordingParameters();
}

// The choice is not stored here. brecFileName_ changes only when the server reports its file
// through brecFileChanged, so a refused choice leaves the shown name as it was.
void TavrixPointcloudContext::setBrec(QString logName)
{
    if (grpc_)
        grpc_->requestSetBrec(logName);
}

// Reading is allowed while the location is stopped; only setJsonSettings asks editRefused first.
void TavrixPointcloudContext::getJsonSettings(QString stringified_settings)
{
    if (grpc_)
        grpc_->getJsonSettings(stringified_settings);
}

void TavrixPointcloudContext::setJsonSettings(QString stringified_settings)
{
    // Checked before the client is, so a stopped location gives the user a warning even when there
    // is no client to send to.
    if (editRefused("Sensor Settings"))
        return;
    if (grpc_)
        grpc_->setJsonSettings(stringified_settings);
}

void TavrixPointcloudContext::requestPublishSetting()
{
    if (grpc_)
        Q_EMIT grpc_->requestTCPPublisherSettings();
}

void TavrixPointcloudContext::setTCPPublisherSettings(QVariantMap setSettingData)
{
    if (grpc_)
        grpc_->requestPublisherSettings(setSettingData);
}

void TavrixPointcloudContext::requestRulesEnabledState()
{
    if (grpc_)
        grpc_->requestRulesEnabledState();
}

void TavrixPointcloudContext::requestPTZEnabledState()
{
    if (grpc_)
        grpc_->requestPTZEnabledState();
}

// Invokables with local work.

void TavrixPointcloudContext::resetStreamForStart()
{
    // Results decoded for the previous source must not reach the new one.
    if (const auto conv = converter())
        conv->reset();
    // Clouds already taken from the converter are not covered by its reset and have to be let go
    // separately.
    releaseHeldClouds();
    // A pause left over from an earlier playback would otherwise hold back the new source's
    // drawing.
    renderPaused_.store(false);
}

// Goes to the log, not to the message list. The command's name leads the line, as in "startLive:
// no command connection, nothing was sent to the server".
void TavrixPointcloudContext::warnNotSent(const char* command)
{
    logger.warn(std::string(command) + ": no command connection, nothing was sent to the server");
}

// Returns true when the caller must stop. The user has then already been told, with the subject
// named in the message, so the caller adds no message of its own.
bool TavrixPointcloudContext::editRefused(const char* subject)
{
    if (isCapturing_.load())
        return false;
    UiMsgStream msg(this, LEVEL_WARN, false);
    msg.title() << "Location Not Started [" << serverName_ << "]";
    msg.text() << "Location must be started to edit " << subject << ". Nothing was sent.";
    return true;
}

void TavrixPointcloudContext::reloadSensorColors()
{
    // Colours are kept per command endpoint, so the address and port must already be those of the
    // server being started. They are read first and then published, or the views would get the
    // earlier list.
    ColorPickerModel* colors = ColorPickerModel::instance();
    colors->readColors(commandAddress_, QString::number(commandPort_));
    colors->publishColors();
}

void TavrixPointcloudContext::startLive()
{
    resetStreamForStart();
    // Set before the command goes out, so that a refusal arriving quickly clears it and is not
    // overwritten. It stays false when the connection is not ready, because such a start brings no
    // server state to wait for.
    ownStartAwaitsState_ = commandsReady();
    if (grpc_)
        grpc_->startLive();
    else
        warnNotSent("startLive");
    reloadSensorColors();
}

void TavrixPointcloudContext::stopLive()
{
    if (grpc_)
        grpc_->stopLive();
    // Colours are saved even without a client, since they are kept on this side and not by the
    // server.
    ColorPickerModel::instance()->saveColors();
}

void TavrixPointcloudContext::startPlayback(QVariant datasetID)
{
    resetStreamForStart();
    // A new recording starts from an empty buffer; a take that still holds
    // the previous one keeps it until it is done.
    setRenderBuffer(TavrixPointcloudMapped::makeShared());
    // Same order as in startLive: the flag is settled before the request whose failure reply
    // clears it.
    ownStartAwaitsState_ = commandsReady();
    if (grpc_)
        grpc_->startPlayback(datasetID.toString());
    else
        warnNotSent("startPlayback");
    reloadSensorColors();
}

void TavrixPointcloudContext::stopPlayback()
{
    // Lifted without waiting for the reply, so a recording stopped while paused does not leave
    // drawing held.
    renderPaused_.store(false);
    if (grpc_)
        grpc_->stopPlayback();
    // Zones are switched on and announced at once, even if they were already on. The change back
    // to the live site waits for a successful playbackStopped.
    showZones_ = true;
    Q_EMIT showingZones(true);
    ColorPickerModel::instance()->saveColors();
}

void TavrixPointcloudContext::resumePlayback()
{
    // Cleared ahead of the answer so that the first clouds after the resume are drawn. The
    // playbackResumed handler sets it again if the server refuses.
    renderPaused_.store(false);
    if (grpc_)
        grpc_->resumePlayback();
}

void TavrixPointcloudContext::replayPlayback()
{
    renderPaused_.store(false);
    if (grpc_)
        grpc_->replay();
}

void TavrixPointcloudContext::downloadDataset(QString datasetName)
{
    // The target folder is read from the settings at each call, so a folder changed by the user
    // applies from the next download on.
    if (grpc_)
        grpc_->downloadBrec(
            datasetName,
            korvanta::TavrixVisualizerSettings::getInstance()->getPlaybackSaveToPath());
}

void TavrixPointcloudContext::downloadUserAuthenticationLog()
{
    // The result comes back through userLogFileDownloaded, which is wired with the security
    // replies and not with the recording ones.
    if (grpc_)
        grpc_->downloadUserAuthenticationLog(
            QStringLiteral("userLogs"),
            korvanta::TavrixVisualizerSettings::getInstance()->getUserLogFileSaveToPath());
}

void TavrixPointcloudContext::downloadZoneViolationLog()
{
    if (grpc_)
        grpc_->downloadZoneViolationLog(
            QStringLiteral("zoneViolationLogs"),
            korvanta::TavrixVisualizerSettings::getInstance()->getZoneViolationLogFileSaveToPath());
}

void TavrixPointcloudContext::setRecordingParameters(QString recording_filename, int compression)
{
    // The folder name is checked here before anything is sent; the compression value is passed on
    // as given.
    const sc::RecordDirectoryCheck check = sc::checkRecordDirectory(recording_filename);
    if (check != sc::RecordDirectoryCheck::Valid) {
        {
            // The inner block ends the message object before the server is asked for its current
            // parameters.
            UiMsgStream msg(this, LEVEL_WARN, false);
            msg.title() << "Record Directory Invalid [" << serverName_ << "]";
            msg.text() << sc::recordDirectoryProblem(check);
        }
        // The screen shows the server's folder again.
        requestRecordingParameters();
        return;
    }
    if (!grpc_)
        return;
    grpc_->setRecordingParameters(recording_filename, compression);
    UiMsgStream msg(this, LEVEL_INFO, false);
    msg.title() << "Record Directory Set [" << serverName_ << "]";
    msg.text() << "Record directory name set on server.";
}

void TavrixPointcloudContext::restorTCPPublisherSettings()
{
    // Repeats the last delivery that came without an error through the same signal, so a screen
    // can drop its unsaved edits without asking the server.
    Q_EMIT getTCPPublisherSettings(publisherList_, publisherFrequency_);
}

void TavrixPointcloudContext::addSingleSensorSettings(QString settings_template_name,
                                                      QString sensor_name, QString sensor_ip,
                                                      QString sensor_model, QString multicast_ip)
{
    // The name is filed under the sensor's address before the request is sent, and also when there
    // is no client.
    korvanta::qml::SensorCredentialsControl::instance()->updateSensorNames(
        {{sensor_ip, sensor_name}});
    if (grpc_)
        grpc_->addSingleSensorSettings(settings_template_name, sensor_name, sensor_ip, sensor_model,
                                       multicast_ip);
}

void TavrixPointcloudContext::addMultiSensorSettings(
    QString settings_template_name, QStringList lidars_to_use, QStringList ip_to_use,
    QString calibration_file_path, QString pelsan_settings_file_path, QString world_lidar_name,
    bool keep_location_settings, bool keep_camera_calibration)
{
    // When the two lists yield no mapping, the known names stay untouched and the settings are
    // still sent. The addresses serve only this mapping; the request itself does not carry them.
    if (const auto names = sc::sensorNamesByAddress(lidars_to_use, ip_to_use))
        korvanta::qml::SensorCredentialsControl::instance()->updateSensorNames(*names);
    if (grpc_)
        grpc_->addMultiSensorSettings(settings_template_name, lidars_to_use, calibration_file_path,
                                      pelsan_settings_file_path, world_lidar_name,
                                      keep_location_settings, keep_camera_calibration);
}

void TavrixPointcloudContext::wireSensorReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    // Made with the client and replaced with it, after its gate has gone.
    TavrixServerConfigurationsContext* conf = configurationsContext_.get();
    connect(conf, &TavrixServerConfigurationsContext::templateListChanged, gate,
            calling(&Ctx::serverConfigurationTemplateListChanged), Qt::QueuedConnection);
    connect(c, &TavrixClient::publishersDelivered, gate,
            [this](QVariantList info, float frequency, QString error) {
                // A failed delivery is dropped whole, so the list and frequency that
                // restorTCPPublisherSettings repeats remain those of the last good one.
                if (!error.isEmpty())
                    return;
                publisherList_ = info;
                publisherFrequency_ = frequency;
                Q_EMIT getTCPPublisherSettings(publisherList_, publisherFrequency_);
            });
    connect(c, &TavrixClient::getJsonSettingsCompleted, gate,
            calling(&Ctx::getJsonSettingsCompleted));
    connect(c, &TavrixClient::setJsonSettingsCompleted, gate,
            calling(&Ctx::setJsonSettingsCompleted));
    if (rootEntity_) {
        // The root entity may be destroyed while the client lives on, so the handler holds a
        // guarded pointer and checks it at each delivery. If there is no root entity when the
        // client is wired, this client's origins reach only the colour model below.
        const QPointer<TavrixRootEntity> root = rootEntity_;
        connect(c, &TavrixClient::sensorOriginsDelivered, gate,
                [root](korvanta::tavrix::SensorInfoVector sensors, QString error) {
                    if (root)
                        root->acceptSensorOrigins(std::move(sensors), std::move(error));
                });
    }
    // Second receiver of the same signal. Both handlers take their arguments by value, so moving
    // out of them empties only that handler's copy.
    connect(c, &TavrixClient::sensorOriginsDelivered, gate,
            [](korvanta::tavrix::SensorInfoVector sensors, QString error) {
                ColorPickerModel::instance()->sensorOriginsUpdate(std::move(sensors),
                                                                  std::move(error));
            });
    // The client's list goes to the configurations context first; the screens hear of templates
    // through that context's own templateListChanged, connected above.
    connect(
        c, &TavrixClient::templateListChanged, gate,
        [conf](QStringList templates) { conf->templatesListSlot(std::move(templates)); },
        Qt::QueuedConnection);
    connect(c, &TavrixClient::addMultiSensorSettingsCompleted, gate,
            calling(&Ctx::addMultiSensorSettingsCompleted), Qt::QueuedConnection);
    connect(c, &TavrixClient::addSingleSensorSettingsCompleted, gate,
            calling(&Ctx::addSingleSensorSettingsCompleted), Qt::QueuedConnection);
    connect(
        c, &TavrixClient::sensorSpunUp, gate,
        [this](QString) {
            // The call is queued, so the mode may have changed since the signal. While a login or
            // the security answer is pending, no data connection is opened and the screens are not
            // told.
            if (!grpc_ || clientMode_ == MODE_AUTH_PENDING)
                return;
            // MODE_NONE counts as monitoring because a new connection begins in monitor mode. So
            // MODE_NONE and MODE_MONITOR use the monitor port, and MODE_CONFIGURATION uses the
            // configuration port.
            const bool monitor = clientMode_ == MODE_NONE || clientMode_ == MODE_MONITOR;
            connectToTcpDataServer(commandAddress_, monitor ? grpc_->getMonitorPortNumber()
                                                            : grpc_->getConfigPortNumber());
            // Emitted after the data stream has been aimed, so listeners react to a stream that is
            // already being connected.
            Q_EMIT sensorSpunUp();
        },
        Qt::QueuedConnection);
    connect(c->messageBroker(), &ServerMessageBroker::sensorAuthFailed, gate,
            calling(&Ctx::sensorAuthFailed), Qt::QueuedConnection);
    connect(conf, &TavrixServerConfigurationsContext::lidarInfosListChanged, gate,
            calling(&Ctx::lidarInfoListChanged), Qt::QueuedConnection);
    // Here the context is the sender and conf the receiver, so the connection ends when conf is
    // destroyed. Replacing conf with the next client therefore leaves no second connection behind.
    connect(this, &Ctx::calibrationFilePathChanged, conf,
            &TavrixServerConfigurationsContext::changeCalibrationFilePath, Qt::QueuedConnection);
    connect(conf, &TavrixServerConfigurationsContext::calibrationPathRejected, gate,
            calling(&Ctx::calibrationPathRejected), Qt::QueuedConnection);
    connect(conf, &TavrixServerConfigurationsContext::calibrationPathAccepted, gate,
            calling(&Ctx::calibrationPathAccepted), Qt::QueuedConnection);
}

void TavrixPointcloudContext::pointCameraAbsolute(const QString& ip, double x, double y, double z,
                                                  double zoom)
{
    const ptz_camera::PointCameraStruct point{ip.toStdString(), x, y, z, zoom};
    // The camera's reply is only written to the log; no signal or message reports the outcome to
    // the screens.
    sendJson(korvanta::json::CommandInterfaceClientPtz().to_json_PointCamera(point),
             [](const QString& reply, bool) { qInfo() << reply; });
}

void TavrixPointcloudContext::addLogMessage(QString logTitle, QString logMessage, int logLevel)
{
    // The screens tell what went wrong; the title names the server, as every
    // other message does.
    const QString server = " [" + serverName_ + "]";
    // The suffix is added once: with the server name "North", "Export Failed" becomes "Export
    // Failed [North]", and a title that already ends so is left alone. Without a server name
    // nothing is added, which avoids an empty " []".
    if (!serverName_.isEmpty() && !logTitle.endsWith(server)) {
        logTitle += server;
    }
    UiMsgStream msg(this, logLevel, false);
    msg.title() << logTitle;
    msg.text() << logMessage;
}
