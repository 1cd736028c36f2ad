#pragma once

#include "server_context/PointcloudContext.h"
#include "tavrix_client/TavrixClientTypes.h"

#include <logging_manager/LoggedComponent.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

class TavrixRootEntity;
class TavrixServerConfigurationsContext;

namespace korvanta::tavrix {
class TavrixClient;
}
namespace tavrix_client_stream {
class Reader;
}
namespace tavrix_pipeline {
class RawDataToCloudConverter;
}

// The server context: the one object through which the QML screens work with
// the connected server (QML type "PointcloudContext", id serverContext). It
// asks the server's HTTP security endpoint whether the server is secured,
// opens the command connection through a new TavrixClient on a command
// thread of its own, re-emits the client's results, switches between
// monitor and configuration mode and aims the TCP data stream at the port of
// the mode. The stream is read on a data thread and decoded on the thread
// pool; right before each frame the render thread takes the decoded results
// into the render buffer and the scene root. The next frame's preparation
// (GUI thread, before the 3-D view prepares it) has the point-cloud geometry
// copy the buffer and the tracked objects' boxes follow, so the take is drawn
// in that frame; no take follows before that preparation, so that no taken
// cloud is replaced before it was drawn. The window draws on demand: a
// decoded result asks for the frame that takes it, a take for the frame that
// draws it, and so does a take that is due later (the pace of the takes, the
// clearing of stale results).
//
// Threads: everything runs on the GUI thread except takeStreamResults and
// onFrameRendered (render thread), the stream reader's handlers (data
// thread) and the few direct handlers of the command client's signals
// (transport threads), which touch atomics only or post their work to the
// GUI thread. The converter and the render buffer are shared: a thread
// that uses one holds a share of it, so the GUI thread may replace them at
// any time.
class TavrixPointcloudContext : public PointcloudContext, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(korvanta::tavrix::TavrixClient* grpc READ grpc CONSTANT)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameUpdated)
    Q_PROPERTY(bool isConnectedToCommands READ isConnectedToCommands NOTIFY connectedToCommands)
    Q_PROPERTY(bool showZones READ showZones WRITE setShowZonesProperty NOTIFY showingZones)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY serverStateRecieved)
    Q_PROPERTY(bool configMode READ configMode NOTIFY switchedToConfigMode)
    Q_PROPERTY(ushort serverMode READ serverMode WRITE setServerMode NOTIFY serverModeChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY playbackPausedOnServer)
    Q_PROPERTY(QString brecFileName READ brecFileName NOTIFY brecFileChanged)
    Q_PROPERTY(
        TavrixClientMode clientMode READ clientMode WRITE setClientMode NOTIFY clientModeChanged)
    // A secured server waits for a login and is asked now and then whether
    // it still wants one.
    Q_PROPERTY(bool loginWanted READ loginWanted NOTIFY loginWantedChanged)
    // The server of the scene sent its camera list (the list kept from the
    // last run does not count); false again once the scene is left.
    Q_PROPERTY(bool cameraListReceived READ cameraListReceived NOTIFY cameraListReceivedChanged)

public:
    enum TavrixClientMode {
        MODE_AUTH_PENDING = -1,
        MODE_NONE = 0,
        MODE_MONITOR = 1,
        MODE_CONFIGURATION = 2
    };
    Q_ENUM(TavrixClientMode)

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr quint16 DEFAULT_COMMAND_PORT = 17177;
    // Takes are spaced by the render buffer's frame period, at most this much.
    static constexpr unsigned MAX_TAKE_PERIOD_MS = 100;
    // Without results for longer, the tracked objects are cleared.
    static constexpr std::int64_t STALE_RESULTS_MS = 500;
    // An unanswered secured-state question is asked again after this long,
    // doubled after each further failure up to the second value.
    static constexpr int QUESTION_RETRY_FIRST_MS = 250;
    static constexpr int QUESTION_RETRY_MAX_MS = 1000;
    // While a secured server waits for a login, its secured state is asked
    // again this often.
    static constexpr int LOGIN_WAIT_QUESTION_MS = 1000;

    explicit TavrixPointcloudContext(QQuickItem* parent = nullptr);
    ~TavrixPointcloudContext() override;

    korvanta::tavrix::TavrixClient* grpc() const { return grpc_; }
    // The command client of the context when it is a server's, else null.
    static korvanta::tavrix::TavrixClient* commandClientOf(PointcloudContext* context)
    {
        auto* server = qobject_cast<TavrixPointcloudContext*>(context);
        return server ? server->grpc() : nullptr;
    }
    QString serverName() const { return serverName_; }
    bool isConnectedToCommands() const { return isConnectedToCommands_; }
    bool showZones() const { return showZones_; }
    bool isCapturing() const { return isCapturing_.load(); }
    bool configMode() const { return clientMode_ == MODE_CONFIGURATION; }
    ushort serverMode() const { return serverMode_; }
    void setServerMode(ushort mode);
    bool isPaused() const { return isPaused_; }
    QString brecFileName() const { return brecFileName_; }
    TavrixClientMode clientMode() const { return clientMode_; }
    bool loginWanted() const;
    bool cameraListReceived() const { return cameraListReceived_; }
    void setClientMode(TavrixClientMode mode);
    void setShowZones(bool show, bool requestZones);

    // Read-outs of the connection state, for the screens' helpers and tests.
    int authState() const { return authState_; }
    int dataStreamKind() const { return dataStreamKind_; }
    QString commandAddress() const { return commandAddress_; }
    quint16 commandPort() const { return commandPort_; }
    QString dataAddress() const;
    int dataPort() const;
    TavrixRootEntity* rootEntity() const;
    TavrixServerConfigurationsContext* configurationsContext() const
    {
        return configurationsContext_.get();
    }
    std::shared_ptr<tavrix_pipeline::RawDataToCloudConverter> converter() const;

    // The steady clock of the render-time take and of the liveStopped step.
    void setClock(Clock clock);

    // Render thread, before each frame: hands the decoded results to the
    // render buffer and the scene root, at most once per frame period, and
    // only once the last take reached a frame's preparation.
    void takeStreamResults();
    // GUI thread, as a frame is prepared: the last take goes into it (the
    // geometries copy the render buffer, the boxes follow the objects).
    void onFramePreparing();
    // Render thread, after each frame.
    void onFrameRendered();

    Q_INVOKABLE void connectToCommandServer(QString addr, QString port_string, QString server_name);
    Q_INVOKABLE void switchToServer(QString addr, QString port_string, QString server_name);
    Q_INVOKABLE void connectToTcpDataServer(QString addr, ushort port);
    Q_INVOKABLE void connectToTcpDataServer(QString addr);
    Q_INVOKABLE void connectToUdpDataServer(QString addr, ushort port);
    Q_INVOKABLE void disconnectFromDataServer();
    Q_INVOKABLE void disconnectFromCommandServer(bool force = false);
    // The operator gave up the server that waits for a login (its attempt
    // cancelled): it is asked nothing more until it is chosen again.
    Q_INVOKABLE void stopWaitingForLogin();
    Q_INVOKABLE void switchToConfigMode();
    Q_INVOKABLE void switchToMonitorMode();
    Q_INVOKABLE void serverDisconnected();
    Q_INVOKABLE void updateSensorsToHide(QString sensorName, bool show);
    Q_INVOKABLE void reconnectAll();
    Q_INVOKABLE void reconnectAllUI();

    // Playback, recording, settings and publisher commands. Each forwards to
    // the command client, whose reply comes back as a signal of the context;
    // some do local work first (stream reset, render buffer, folder check).
    Q_INVOKABLE void startLive();
    Q_INVOKABLE void stopLive();
    Q_INVOKABLE void startPlayback(QVariant datasetID);
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void pausePlayback();
    Q_INVOKABLE void resumePlayback();
    Q_INVOKABLE void replayPlayback();
    Q_INVOKABLE void speedUpPlayback();
    Q_INVOKABLE void slowDownPlayback();
    Q_INVOKABLE void seekPlayback(qlonglong sec, int nanosec);
    Q_INVOKABLE void stepPlayback(qlonglong sec, int nanosec);
    Q_INVOKABLE void requestServerState();
    Q_INVOKABLE void requestResetTracks();
    Q_INVOKABLE void requestCancelDatasetDownload();
    Q_INVOKABLE void startPointCloudRecording();
    Q_INVOKABLE void stopPointCloudRecording();
    Q_INVOKABLE void requestBrecList();
    Q_INVOKABLE void requestRecordingStatus();
    Q_INVOKABLE void requestRecordingParameters();
    Q_INVOKABLE void setRecordingParameters(QString recording_filename, int compression);
    Q_INVOKABLE void setBrec(QString logName);
    Q_INVOKABLE void downloadDataset(QString datasetName);
    Q_INVOKABLE void downloadUserAuthenticationLog();
    Q_INVOKABLE void downloadZoneViolationLog();
    Q_INVOKABLE void getJsonSettings(QString stringified_settings);
    Q_INVOKABLE void setJsonSettings(QString stringified_settings);
    Q_INVOKABLE void addSingleSensorSettings(QString settings_template_name, QString sensor_name,
                                             QString sensor_ip, QString sensor_model,
                                             QString multicast_ip);
    Q_INVOKABLE void addMultiSensorSettings(QString settings_template_name,
                                            QStringList lidars_to_use, QStringList ip_to_use,
                                            QString calibration_file_path,
                                            QString pelsan_settings_file_path,
                                            QString world_lidar_name, bool keep_location_settings,
                                            bool keep_camera_calibration);
    Q_INVOKABLE void requestPublishSetting();
    Q_INVOKABLE void setTCPPublisherSettings(QVariantMap setSettingData);
    // Emits the publisher settings last delivered; asks the server nothing.
    Q_INVOKABLE void restorTCPPublisherSettings();
    Q_INVOKABLE void requestRulesEnabledState();
    Q_INVOKABLE void requestPTZEnabledState();
    Q_INVOKABLE void pointCameraAbsolute(const QString& ip, double x, double y, double z,
                                         double zoom);
    // A message for the status bar and the log; level 0 info, 1 warning, 2 error.
    Q_INVOKABLE void addLogMessage(QString logTitle, QString logMessage, int logLevel);

    // Rules, through the JSON command channel; each reply is a signal.
    Q_INVOKABLE void addRule(QString type, int order, QString name, QString source_type,
                             QString zone_id, int track_type, int track_start, int track_stop,
                             QString entry_urls, QString exit_urls, QVariantMap time_constraint);
    Q_INVOKABLE void editRule(QString type, int order, QString name, QString source_type,
                              QString zone_id, int track_type, int track_start, int track_stop,
                              bool enabled, QString entry_urls, QString exit_urls,
                              QVariantMap time_constraint);
    Q_INVOKABLE void removeRule(QString type, QString name, QString source_type, QString zone_id);
    Q_INVOKABLE void getRules();

    // PTZ cameras and the tracking parameters, through the JSON command
    // channel. The camera list, a confirmed removal and the camera models
    // also update the settings, the scene and the model cache (GUI thread).
    Q_INVOKABLE void addPTZCamera(QString apiType, QString ip, QString name, QString camera_model,
                                  QString user, QString password, QString video_url,
                                  QString activation_url);
    Q_INVOKABLE void editPTZCamera(QString apiType, QString ip, QString new_ip, QString name,
                                   QString camera_model, QString user, QString password,
                                   QString video_url, QString activation_url,
                                   bool counterClockWiseRotation, float posX, float posY,
                                   float posZ, float yaw, float pitch, float roll,
                                   QVariantMap sectorFovData, QString custom_settings);
    Q_INVOKABLE void removePTZCamera(QString ip);
    Q_INVOKABLE void getPTZCameraList();
    Q_INVOKABLE void getCameraModelsData();
    Q_INVOKABLE void setCameraFollowObject(QString camera_ip, QString track_id, bool tracking_on);
    Q_INVOKABLE void getCameraFollowObject(QString camera_ip);
    Q_INVOKABLE void gotoCameraHomePos(QString ip);
    Q_INVOKABLE void setCameraHomePos(QString ip);
    Q_INVOKABLE void getPTZControlEnabled();
    Q_INVOKABLE void setPTZControlEnabled(bool enabled);
    Q_INVOKABLE void editCameraTiming(bool timeSwitchingEnabled, int interval, int bufferSize);
    Q_INVOKABLE void getCameraTiming();
    Q_INVOKABLE void editObjectStitchingParams(float dist, int dead_time, bool add_dead_object,
                                               int class_type);
    Q_INVOKABLE void getObjectStitchingParams();

Q_SIGNALS:
    void serverNameUpdated(QString name);
    void recievedSecuredState(bool secured);
    void clientModeChanged(TavrixClientMode mode);
    void loginWantedChanged(bool wanted);
    void internalComponentComplete();
    void setBrecResponse(bool success, QString error);
    void getTCPPublisherSettings(QVariantList tcpPublish, float frequency);
    void connectedToCommands(bool connected, QString name, QString ip, QString port);
    void showingZones(bool show);
    void serverConfigurationTemplateListChanged(QStringList list);
    void calibrationFilePathChanged(QString path);
    void lidarInfoListChanged(QVariantMap sensorData);
    void calibrationPathRejected(QString error_message);
    void calibrationPathAccepted(QString pelsan_path);
    void addSingleSensorSettingsCompleted(bool success, QString error);
    void addMultiSensorSettingsCompleted(bool success, QString error);
    void switchedToConfigMode(bool switched, QString error);
    void switchedToMonitorMode(bool switched, QString msg);
    void initialSwitchedToMonitorMode();
    void liveStarted(bool started, QString error);
    void liveStopped(bool stopped, QString error);
    void serverStateRecieved(bool running, QString error);
    void serverVersionChanged(QString server_version);
    void bRecListReceived(QVariantMap brecData);
    void playbackStarted(bool success, QString error);
    void playbackStopped(bool success, QString error);
    void playbackPaused(bool success, QString error);
    void playbackResumed(bool success, QString error);
    void playbackReplayed(bool success, QString error);
    void datasetDownloaded(bool success, QString error);
    void playbackStepped(bool success, QString error);
    void playbackCompleted(QString msg = QString());
    void recordStarted(QString msg = QString());
    void recordStopped(QString msg = QString());
    void recordingStatusUpdate(bool on);
    void recordingParametersUpdate(QString recordingDir, bool compress);
    void serverModeChanged(ushort mode);
    void playbackPausedOnServer(bool paused);
    void brecFileChanged(QString brecFileName);
    void getJsonSettingsCompleted(QString jsonDoc);
    void setJsonSettingsCompleted(bool success, QString error);
    void sensorSpunUp();
    void sensorAuthFailed(QString host);
    void tracksReset(bool success);
    void datasetDownloadCancelled(bool cancelled, QString fileName);
    void getCamerasReplyReceived(QVariantList camera_list);
    void addCameraReplyReceived(QString jsonReply, bool error);
    void editCameraReplyReceived(QString jsonReply);
    void removeCameraReplyReceived(QString jsonReply);
    void setCameraFollowObjectCompleted(QString camera_ip, QString track_id, bool tracking_on,
                                        bool error);
    void getCameraFollowObjectReplyReceived(QString camera_ip, QString jsonReply, bool error);
    void getRulesReplyReceived(QVariantList rules_list, QStringList entry_urls_list,
                               QStringList exit_urls_list);
    void addRuleReplyReceived(QString jsonReply);
    void editRuleReplyReceived(QString jsonReply);
    void removeRuleReplyReceived(QString jsonReply);
    void rulesEnabledStateDelivered(bool success, bool on);
    void ptzEnabledStateDelivered(bool success, bool on);
    void ptzControlEnabledReceived(QString jsonReply, bool error);
    void setPtzControlEnabledCompleted(QString jsonReply, bool error);
    void ptzCameraListReceived(QString jsonReply);
    // A camera list request that the server did not answer with a list (a
    // deadline passed, the server is unavailable): the error's text.
    void ptzCameraListFailed(QString error);
    void cameraTimingReceived(QString jsonReply);
    void objectStitchingParamReceived(QString jsonReply);
    void userLogFileDownloaded(QString fileName, bool downloaded);
    void zoneViolationLogFileDownloaded(QString fileName, bool downloaded);
    void editObjectStitchingComplete(bool ok);
    void userInfoChangedOnServer(QString userName, QString cmd);
    // The site is no longer shown (another endpoint, a logout, a server
    // found secured): what the screens show of it (its cameras' windows
    // too) goes.
    void serverSceneLeft();
    // After getCamerasReplyReceived of the list it is about.
    void cameraListReceivedChanged(bool received);

protected:
    void componentComplete() override;

private Q_SLOTS:
    void onConnectedToCommands(bool connected, bool isDisconnected);
    // GUI thread, queued after each camera list (through the gate of the
    // client that delivered it): the scene's cameras and the screens' camera
    // list follow it.
    void onPtzCameraListReceived(QString jsonReply);
    void onSwitchedToConfigMode(bool switched, QString error);
    void onSwitchedToMonitorMode(bool switched, QString msg);
    void onServerModeChanged(ushort mode);
    void onDatasetDownloadCancelled(bool cancelled, QString fileName);
    void onZoneReply(bool success, QString error);
    void onCounterLineStateChanged(QString msg);
    void onGuiThreadAwake();
    void onSecuredState(bool secured);
    void onSecuredStateUnanswered(QString url, QString reason);
    void onSecurityTokenUpdate(QString token);
    void onUserExpired(QString userName);

private:
    // Tests reach the handlers and flags the command client drives.
    friend struct ServerContextTestAccess;

    struct SecurityGuard;
    struct DataConnection;

    // The command operations' helpers.
    using GuardedReaction = std::function<void(TavrixPointcloudContext&, const QString&, bool)>;
    // A JSON reply function that runs react while the context lives, and
    // does nothing once it is gone. sendJson runs it on the GUI thread
    // through the gate of the client that sent the command.
    korvanta::tavrix::JsonReplyFunc guardedReply(GuardedReaction react);
    void sendJson(const std::stringstream& command, korvanta::tavrix::JsonReplyFunc reply);
    void setCameraListReceived(bool received);
    boost::optional<std::vector<std::string>> ruleUrls(const QString& text);
    void resetStreamForStart();
    void warnNotSent(const char* command);
    // A server edits its site only while it captures: the screens offer no
    // edit then, and one that comes anyway is not sent but told to the
    // operator. True when refused.
    bool editRefused(const char* subject);
    void reloadSensorColors();

    void setShowZonesProperty(bool show) { setShowZones(show, true); }
    // "address:port" of the command endpoint.
    QString serverKey() const;
    // Another server's scene goes as soon as the endpoint changes.
    void enterServerScene(const QString& server);
    // Stops the data stream and empties the view: clouds, objects, zones,
    // sensors and camera fields of view; the cameras' windows go too.
    void clearShownSite();
    // Without a command connection no sensor health is shown.
    void forgetSensorStates();
    void notifyCommandsDisconnected();
    void startCommandConnection();
    void wireCommandClient();
    // The command client's replies, by what they serve; each is wired beside
    // the code it serves. A signal's connections stay in one of them, in order.
    void wireModeReplies();
    void wireRecordingReplies();
    void wireZoneReplies();
    void wireRuleReplies();
    void wirePtzReplies();
    void wireSensorReplies();
    void wireSecurityReplies();
    // A handler of the context for a connection through a command client's
    // gate (the context object of every connection to the client): what the
    // client delivers is taken only while it is the context's client.
    template <typename... Args>
    auto calling(void (TavrixPointcloudContext::*handler)(Args...))
    {
        return [this, handler](Args... args) { (this->*handler)(args...); };
    }
    // The command client is left behind (its connection closed, another
    // made): nothing it still delivers reaches the screens.
    void retireCommandClient();
    // The address check: false (with the error message) for an IP literal
    // that does not parse; port is 17177 unless port_string is a 16-bit number.
    bool checkAddress(const QString& addr, const QString& port_string, quint16& port);
    bool securedWithoutToken() const;
    // Asks the server's security endpoint whether it is secured; asked again
    // while it does not answer, until the answer, a connection or a
    // disconnect.
    void askSecuredState();
    void stopAskingSecuredState();
    // Starts or stops asking, while a login is wanted, whether it still is.
    void setLoginWait(bool on);
    // Aims the data stream at the server's monitor (else configure) port
    // once the server has told its ports: before its first state the port
    // is only a guess, and the stream waits for that state.
    void aimDataStreamAtKnownPort(bool monitor);
    // A secured server that waits for a login has no connection that would
    // tell of its outage: its secured state is asked again now and then, so
    // that one that comes back without security is connected to as after
    // any outage. Stops once a login, a connection or another question
    // ends the wait.
    void askWhileLoginWanted();
    // A connection that was up is gone: its server may come back otherwise
    // secured (a restart with other settings), so everything starts again
    // from the secured-state question, with no command connection open.
    void restartFromSecuredQuestion();
    // Closes a command connection that is made or being made, announcing
    // it to the screens when it was up.
    void closeCommandConnection();
    // The command client answers the mode switches; without a connection
    // the context answers them itself.
    bool commandsReady() const;
    // A connection is up with a mode the server granted.
    bool commandStands() const;
    void refuseConfigMode(const QString& reason);
    // The command connection goes: a mode request still waiting is
    // answered, and configuration mode ends, as the server ends its lease.
    void endModeRequests(const QString& reason);
    void zonesShown(bool requestZones);
    // The server's source is live again after a playback, capturing or not:
    // its zones, counter lines, rules and sensors are read as it holds them.
    // liveStartTold: a live start of a capturing server was just told to the
    // screens, which has them ask for the rules.
    void showLiveSite(bool liveStartTold);
    // The same without the sensors: the zones (also while the server does
    // not capture), counter lines and rules.
    void readLiveSite(bool liveStartTold);
    void stopCommandThread(unsigned long waitMs);
    void deleteCommandClient();
    // The stream that was cut will not bring the next clouds (it stopped, or
    // another source follows): the clouds it left age out as usual.
    void releaseHeldClouds();
    // Ends the data connection's handlers, destroys its reader on the data
    // thread and stops that thread, all before returning.
    void stopDataThread();
    // Hands the reader to deleteLater on the data thread, which must run and
    // be stopped afterwards.
    void deleteReader();
    std::int64_t nowNs() const;
    void logMissingSceneRoot();
    // A frame in ms milliseconds, for a take due then; any thread.
    void scheduleTake(std::int64_t ms);

    QVariantList publisherList_;
    float publisherFrequency_ = 0;
    std::shared_ptr<DataConnection> data_;
    korvanta::tavrix::TavrixClient* grpc_ = nullptr;
    std::unique_ptr<TavrixServerConfigurationsContext> configurationsContext_;
    std::atomic<std::int64_t> lastTakeTimeNs_{0};
    bool showZones_ = false;
    std::atomic<bool> isCapturing_{false};
    // The initial monitor switch found capturing unknown: the server's first
    // state asks for the camera list and the camera models when it reports
    // capturing. GUI thread.
    bool cameraListAwaitsState_ = false;
    // This client asked the server to start live or a recording, and no
    // state has come since: the start's answer asks for the camera list (or,
    // for a recording, nothing), so the state that shows the start owes
    // none. GUI thread.
    bool ownStartAwaitsState_ = false;
    // A command connection came up and its server's mode was not reported
    // yet: a server joined while it does not capture has its site read,
    // whatever mode it reports. GUI thread.
    bool siteAwaitsMode_ = false;
    // The server answered the camera list, whose handling is queued; and
    // the scene has a list from its server. GUI thread.
    bool cameraListAnswered_ = false;
    bool cameraListReceived_ = false;
    // The endpoint whose zones, sensors and cameras the scene holds; empty
    // before the first connect, while it shows at most the camera list kept
    // from the last run. GUI thread.
    QString sceneServer_;
    ushort serverMode_ = 0;
    bool isPaused_ = false;
    QString brecFileName_;
    bool isConnectedToCommands_ = false;
    int dataStreamKind_ = 0;
    // The data stream waits for the server's first state. GUI thread.
    bool dataAwaitsServerState_ = false;
    // The operator was told that the data connection of this server was
    // lost, and not yet that data came back. GUI thread.
    bool dataLossTold_ = false;
    // The scene may go before the context when the window is torn down.
    QPointer<TavrixRootEntity> rootEntity_;
    QString commandAddress_;
    quint16 commandPort_ = 0;
    QString serverName_;
    QThread dataThread_;
    QThread commandThread_;
    // A take went into a frame since the last rendered frame.
    std::atomic<bool> frameTaken_{false};
    std::atomic<bool> frameRendered_{false};
    // Takes made (render thread), and those that went into a frame's
    // preparation (GUI thread).
    std::atomic<std::uint64_t> takesMade_{0};
    std::atomic<std::uint64_t> takesPrepared_{0};
    // The last take that asked for the frame that draws it.
    std::atomic<std::uint64_t> takeFrameAsked_{0};
    std::atomic<bool> renderPaused_{false};
    std::atomic<bool> stepRequested_{false};
    // Results were queued since the last take began.
    std::atomic<bool> resultsWaiting_{false};
    // The last take had results: a take that clears them once they are
    // stale is due. Render thread, under takeLock_.
    bool staleTakeDue_ = false;
    // A take cleared stale results: while boxes of tracked objects wait to
    // expire, another follows.
    std::atomic<bool> staleTaken_{false};
    // That take went into a prepared frame: the pass after the frame looks
    // at the boxes left. GUI thread.
    bool staleShown_ = false;
    // Boxes of tracked objects wait to expire: a stale take is due, though
    // no results are left to clear.
    std::atomic<bool> boxesExpiring_{false};
    // Single shot, GUI thread: asks for the frame of a take due later.
    QTimer takeTimer_;
    TavrixClientMode clientMode_ = MODE_AUTH_PENDING;
    int authState_ = 0;
    QString lastSecurityToken_;
    // The mode switch asked of the server and not yet answered. GUI thread.
    enum class ModeRequest { None, Configuration, Monitor };
    ModeRequest modeRequest_ = ModeRequest::None;
    // The context waits for the answer to its secured-state question; the
    // retry of an unanswered one, its back-off and whether this run of
    // unanswered questions was told. GUI thread.
    bool questionWanted_ = false;
    // A secured-state answer is being handled. GUI thread.
    bool handlingSecuredAnswer_ = false;
    QTimer* questionRetry_ = nullptr;
    QTimer* loginWait_ = nullptr;
    int questionRetryMs_ = QUESTION_RETRY_FIRST_MS;
    bool questionFailureTold_ = false;
    std::shared_ptr<SecurityGuard> securityGuard_;
    // Held by a take; the destructor takes it once the window is unhooked,
    // so no take runs on a dying context.
    std::mutex takeLock_;
    // Without a scene root its calls are skipped; that is logged once.
    std::atomic<bool> missingRootLogged_{false};
    mutable std::mutex clockLock_;
    Clock clock_;
};
