#pragma once

#include "tavrix_client/ServerMessageBroker.h"
#include "tavrix_client/TavrixClientTypes.h"

#include "tavrix_service.pb.h"

#include <logging_manager/LoggedComponent.h>

#include <boost/property_tree/ptree_fwd.hpp>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

class QThread;

namespace korvanta::tavrix {

namespace grpc_client {
class GrpcClientUI;
}
namespace protobuf {
class SensorState;
class ZoneState;
} // namespace protobuf

// The one object through which the client talks to the perception server's
// command service, for one connection. Results come back as signals only.
//
// A public command method (GUI thread) checks that the connection is ready,
// else writes one warning "FIXME: at [<method>] the connection to "<name>"
// <address>:<port> not ready!" and drops the call; otherwise it queues the
// do-slot of the same name, which runs on the command thread (the thread the
// object is attached to) in call order and hands the request to the
// transport. Reply and error callbacks run on transport threads and only
// emit, log and post UI messages.
//
// A monitor thread, owned by the object, makes the connection attempts: one
// after connectToServer, then again after every failed attempt and after a
// lost connection, until disconnectFromServer or destruction. After every
// (re)connection it subscribes the push topics.
//
// Threads: connected, disconnectRequested and running are atomic. The state
// mutex guards the cached server state and version; the monitor mutex the
// wake flag; the endpoint mutex the server name, address and port. No two
// of them are ever held together. Destroy the object after its command
// thread has stopped; destruction takes at most one connect slice of the
// transport.
class TavrixClient : public QObject, public LoggedComponent
{
    Q_OBJECT

public:
    TavrixClient();
    ~TavrixClient() override;

    // Moves the object (with its broker) to the command thread and wires the
    // broker's messages to it. Call on the GUI thread before starting it.
    void attachToThread(QThread* commandThread);
    ServerMessageBroker* messageBroker() const { return broker; }
    // The client constructed last, or null when it was destroyed or none was.
    static TavrixClient* getInstance();

    // Shuts the transport down, in the calling thread.
    Q_INVOKABLE void shutdown();

    // True when the transport is connected; otherwise writes the warning
    // above with `where` and returns false.
    bool checkConnectionReady(const char* where) const;
    // The same test without the warning.
    bool isConnectionReady() const;
    // A title of a message about this client's server: the title, then the
    // server's name in brackets (none while it has no name), as the server
    // context names its server, so that a message about an earlier server
    // is not taken for one about the server now chosen.
    QString titleForServer(const QString& title) const;
    // Posts a message to the operator: written to this client's log at
    // once, shown on the GUI thread through the gate (so not at all once
    // the client is retired). Any thread.
    void postUiMessage(int level, const QString& title, const QString& text);

    // What this client delivers to the GUI thread goes through its gate, an
    // object of the thread that constructed the client: every connection
    // to the client's (and its broker's) signals made there has the gate
    // as its context object, and deliver() posts work to it. retire()
    // closes the gate: whatever those connections and deliver() had posted
    // that the GUI thread has not yet taken, and whatever comes later, is
    // dropped. So nothing of a client that its owner has left behind
    // (another server chosen, its connection closed) reaches the screens
    // afterwards: no signal, no queued news, no reply function, no message.
    // The gate and its connections go with the client, once its threads
    // have ended. Null once retired: connect nothing then.
    QObject* gate() const;
    // Runs `work` on the gate's thread unless the client is retired by
    // then. Any thread.
    void deliver(std::function<void()> work);
    // On the gate's thread; idempotent. The destructor retires too.
    void retire();
    bool isRetired() const { return retired; }

    // Connection (GUI thread).
    void connectToServer(const QString& address, quint16 port, const QString& name);
    void disconnectFromServer(bool force);
    void subscribeToServerDisconnect();
    void switchToConfigMode();
    void switchToMonitorMode();
    bool isConnectedTo(const QString& address, quint16 port) const;
    // The server's configure (monitor) client port when it reported one in
    // 1-65535, else 17175 (17176).
    quint16 getConfigPortNumber() const;
    quint16 getMonitorPortNumber() const;
    // The server sent its state (and so its ports) at least once.
    bool hasServerState() const;

    // State requests (GUI thread).
    void requestServerState();
    void requestSensorState(const QVector<QString>& sensor_ip_list);

    // Live and playback (GUI thread). Each answers with its result signal:
    // liveStarted, liveStopped, playbackStarted, ... (success, error text).
    void startLive();
    void stopLive();
    void startPlayback(const QString& dataset_name);
    void stopPlayback();
    void speedUpPlayback();
    void slowDownPlayback();
    void pausePlayback();
    void resumePlayback();
    void seekPlayback(qint64 seconds, qint32 nanoseconds);
    void stepPlayback(qint64 seconds, qint32 nanoseconds);
    void replay();

    // Zones (GUI thread). The lists are asked for by the request signals
    // requestEventZones, requestExclusionZones and requestInclusionZones,
    // which do nothing until a server state reporting capturing has arrived.
    void addTavrixZone(ProtobufZone3D zone);
    void editTavrixZone(ProtobufZone3D zone);
    // An empty uuid sends nothing.
    void removeTavrixZone(int type, QString uuid);
    // Asks for the exclusion, inclusion and event zones at once, also while
    // the server does not capture: a stopped server keeps its site's zones.
    void readZoneLists();
    // Asks, while the server does not capture, for the lists that the
    // request signals held back for its next capture: lists asked for on an
    // answer that the screens took while capturing, once this client had
    // seen the stop. The screens cleared them for the answer, and a stopped
    // server keeps its zones.
    void readHeldZoneLists();

    // JSON commands, from any thread. A command leaves at once, or 100 ms
    // after its own call when it follows the call before within 100 ms;
    // commands never leave in another order than they were called. The
    // reply function runs on a transport thread: (reply, false) for a
    // non-empty answer, (error message, true) for a failed call; it is not
    // called for an empty answer, nor when the client is gone before the
    // command left. Password values are masked in the log, never on the wire.
    void sendJsonMessage(const std::stringstream& json, JsonReplyFunc jsonReplyFunc);

    // Settings (GUI thread). Replies arrive as one-line JSON text whatever
    // the requested format. The path-list forms are the slots
    // doGetJsonSettings(QStringList), doGetXmlSettings, and the writes
    // doSetJsonSettings(QStringList, QStringList) and doSetXmlSettings, which
    // send nothing and answer false when there are fewer values than paths.
    void getConfigList();
    void getJsonSettings(QString stringified_settings);
    void setJsonSettings(QString json_settings);
    void addSingleSensorSettings(QString settings_template_name, QString sensor_name,
                                 QString sensor_ip, QString sensor_model, QString multicast_ip);
    void addMultiSensorSettings(QString settings_template_name, QStringList lidars_to_use,
                                QString calibration_file_path, QString pelsan_settings_file_path,
                                QString world_lidar_name, bool keep_location_settings,
                                bool keep_camera_calibration);

    // The settings reply text: the tree as compact one-line JSON with every
    // value quoted; false when the tree has a node with both a value and
    // children, which JSON cannot represent (`text` then says why).
    static bool settingsToJsonText(const boost::property_tree::ptree& tree, QString& text);

    // Global enabled states (GUI thread); see TavrixClientEnabledStates.cpp.
    // A failed switch answers with the opposite of the requested state, a
    // switch the server declines with no signal.
    void requestZonesEnabledStatus(uint zoneType);
    void setZonesEnabledStatus(uint zoneType, bool on);
    void requestZonesLogToFileEnabledStatus();
    void setZonesLogToFileEnabledStatus(bool on);
    void requestEventZoneViolationEnabledState();
    void setEventZoneViolationEnabledState(bool on);
    void requestRulesEnabledState();
    void requestPTZEnabledState();

    // Publisher settings (GUI thread): despite the name it writes them, then
    // reads them back; see TavrixClientPublishers.cpp.
    void requestPublisherSettings(const QVariantMap setSettingData);

    // Recording, recording files and track reset (GUI thread); see
    // TavrixClientRecording.cpp.
    void startPointCloudRecording();
    void stopPointCloudRecording();
    void requestRecordingStatus();
    void requestRecordingParameters();
    void setRecordingParameters(const QString& recording_filename, int compression);
    void requestBrecList();
    void requestSetBrec(const QString& brec_name);
    void requestResetTracks();

    // File downloads (GUI thread); see TavrixClientDownloads.cpp.
    void downloadBrec(const QString& dataset_name, const QString& save_to_path);
    void downloadUserAuthenticationLog(const QString& file_name, const QString& save_to_path);
    void downloadZoneViolationLog(const QString& file_name, const QString& save_to_path);
    void requestCancelDatasetDownload();

    // Push topic handlers (transport threads).
    void onServerMessagePush(const protobuf::ServerMessage& message);
    void onServerStatePush(const protobuf::ServerState& state);
    void onSensorStatePush(const protobuf::SensorState& state);
    void onZoneStatePush(const protobuf::ZoneState& zoneState);
    void onJsonPush(const protobuf::JsonPush& push);

    // The map form of one sensor state as the screens read it.
    static QVariantMap sensorStateToVariantMap(const protobuf::SensorState& state);

public Q_SLOTS:
    void subscribeServerTopics();
    void onServerMessage(MessageCategory category, int category_state, MessageLevel lvl,
                         QString content);

private Q_SLOTS:
    void doConnectToServer();
    void doDisconnectFromServer();
    void doSubscribeToServerDisconnect();
    void doSwitchToConfigMode();
    void doSwitchToMonitorMode();
    void doRequestServerState();
    void doRequestSensorState(QVector<QString> sensor_ip_list);
    void onConnectToServerResponse(bool connected);
    // Enabled states and event-zone violations. doSetEventZoneViolation has
    // no public method: callers invoke it queued through the meta-object system.
    void doRequestZonesEnabledStatus(uint zoneType);
    void doSetZonesEnabledStatus(uint zoneType, bool on);
    void doRequestZonesLogToFileEnabledStatus();
    void doSetZonesLogToFileEnabledStatus(bool on);
    void doRequestEventZoneViolationEnabledState();
    void doSetEventZoneViolationEnabledState(bool on);
    void doRequestRulesEnabledState();
    void doRequestPTZEnabledState();
    void doSetEventZoneViolation(EventZoneTriggerSetTask taskData);
    // Publishers.
    void doSetPublisherSettings(QVariantMap setSettingData);
    // Recording.
    void doStartPointCloudRecording();
    void doStopPointCloudRecording();
    void doRequestRecordingStatus();
    void doRequestRecordingParameters();
    void doSetRecordingParameters(QString recording_filename, int compression);
    void doRequestBrecList();
    void doRequestSetBrec(QString brec_name);
    void doRequestResetTracks();
    // Downloads.
    void doDownloadBrec(QString dataset_name, QString save_to_path);
    void doDownloadUserAuthenticationLog(QString file_name, QString save_to_path);
    void doDownloadZoneViolationLog(QString file_name, QString save_to_path);
    void doRequestCancelDatasetDownload();

    void doStartLive();
    void doStopLive();
    void doStartPlayback(QString dataset_name);
    void doStopPlayback();
    void doSpeedUpPlayback();
    void doSlowDownPlayback();
    void doPausePlayback();
    void doResumePlayback();
    void doSeekPlayback(qlonglong seconds, int nanoseconds);
    void doStepPlayback(qlonglong seconds, int nanoseconds);
    void doReplay();

    void doAddTavrixZone(ProtobufZone3D zone);
    void doEditTavrixZone(ProtobufZone3D zone);
    void doRemoveTavrixZone(int type, QString uuid);
    void doRequestEventZones();
    void doRequestExclusionZones();
    void doRequestInclusionZones();
    void doReadZoneLists();
    void doReadHeldZoneLists();

    void doSendJsonMessage(QString message, JsonReplyFunc jsonReplyFunc);
    void sendDueJsonMessages();

public Q_SLOTS:
    void doGetSettingsList();
    void doGetJsonSettings(QString stringified_settings);
    void doGetJsonSettings(QStringList json_setting_paths);
    void doGetXmlSettings(QStringList xml_setting_paths);
    void doSetJsonSettings(QString json_settings);
    void doSetJsonSettings(QStringList json_setting_paths, QStringList json_setting_values);
    void doSetXmlSettings(QStringList xml_setting_paths, QStringList xml_setting_values);
    void doAddSingleSensorSettings(QString settings_template_name, QString sensor_name,
                                   QString sensor_ip, QString sensor_model, QString multicast_ip);
    void doAddMultiSensorSettings(QString settings_template_name, QStringList lidars_to_use,
                                  QString calibration_file_path, QString pelsan_settings_file_path,
                                  QString world_lidar_name, bool keep_location_settings,
                                  bool keep_camera_calibration);

Q_SIGNALS:
    void serverConnectionUpdated(bool isConnectedToServer, bool isDisconnected);
    void requestExclusionZones();
    void requestInclusionZones();
    void requestEventZones();
    void requestSensorOrigins();
    void requestTCPPublisherSettings();
    void switchedToConfigMode(bool switched, QString error);
    void switchedToMonitorMode(bool switched, QString error);
    void sendJsonMessageComplete(bool ok, QString message);
    void exclusionZonesDelivered(ZonesMap zones);
    void inclusionZonesDelivered(ZonesMap zones);
    void eventZonesDelivered(ZonesMap zones);
    // A zone list (of the protobuf zone class) could not be read; the
    // operator is told after it.
    void zoneListReadFailed(int zoneClass);
    void zoneCreated(int type, ProtobufZone3D zone);
    void zoneUpdated(int type, ProtobufZone3D zone);
    void zoneRemoved(int type, QString uuid);
    void sensorOriginsDelivered(SensorInfoVector sensorsInfo, QString error);
    void publishersDelivered(QVariantList publisherInfo, float frequency, QString error);
    void setPublishersCompleted(bool success, QString error);
    void templateListChanged(QStringList template_list);
    void addSingleSensorSettingsCompleted(bool success, QString error);
    void addMultiSensorSettingsCompleted(bool success, QString error);
    void getXmlSettingsCompleted(QString json_doc);
    void getJsonSettingsCompleted(QString json_doc);
    void setXmlSettingsCompleted(bool success, QString error);
    void setJsonSettingsCompleted(bool success, QString error);
    void liveStarted(bool success, QString error);
    void liveStopped(bool success, QString error);
    void tavrixZoneAdded(bool success, QString error);
    void tavrixZoneEdited(bool success, QString error);
    void tavrixZoneRemoved(bool success, QString error);
    void eventZoneRemoved(bool success);
    void playbackStarted(bool success, QString error);
    void playbackStopped(bool success, QString error);
    void playbackSpeededUp(bool success, QString error);
    void playbackSlowedDown(bool success, QString error);
    void playbackPaused(bool success, QString error);
    void playbackResumed(bool success, QString error);
    void playbackReplayed(bool success, QString error);
    void playbackSeeked(bool success, QString error);
    void playbackStepped(bool success, QString error);
    void datasetDownloaded(bool success, QString error);
    void datasetDownloadCancelled(bool cancelled, QString fileName);
    void zoneEdited(bool success, QString error);
    void serverStateRecieved(bool running, QString error);
    void sensorStateReceived(QVariantMap qSensorStateList);
    void sensorStateReceivedSingle(QVariantMap qSingleSensorState);
    void disconnectedFromServer();
    void connectToServerResponse(bool connected);
    void serverVersionChanged(QString server_version);
    void portNumberChanged(ushort config_port_number, ushort monitor_port_number);
    // The first state of the server arrived, after any portNumberChanged it
    // brought: also a state whose ports announce nothing.
    void firstServerStateReceived();
    void sensorSpunUp(QString sensor_ip);
    void serverModeChanged(ushort mode);
    void bRecListReceived(QVariantMap brecData);
    void bRecSet(bool success, QString error);
    void rulesEnabledStateDelivered(bool success, bool on);
    void PTZEnabledStateDelivered(bool success, bool on);
    void zoneViolationEnabledStateDelivered(bool success, bool on);
    void zoneViolationEnabledChanged(bool success);
    void zoneViolationChanged(EventZoneTriggerSetTask taskData);
    void zoneViolationChangeFailed(EventZoneTriggerSetTask taskData);
    void receivedServerMessage(TavrixServerMsgPtr message);
    void recordingStatusUpdate(bool on);
    void zonesEnabled(uint zoneType, bool on);
    void zonesLogToFileEnabled(bool on);
    void recordingParametersUpdate(QString recordingDir, bool compression);
    void taskCompletePercentage(int taskSignature, qulonglong dataSize, float completionPercentage);
    void playbackPausedOnServer(bool paused);
    void brecFileChanged(QString brecFileName);
    void tracksReset(bool success);
    void userLogFileDownloaded(QString fileName, bool downloaded);
    void zoneViolationLogFileDownloaded(QString fileName, bool downloaded);

private:
    // One JSON command waiting to leave (see sendJsonMessage).
    struct JsonSendStep
    {
        QPointer<TavrixClient> client;
        std::weak_ptr<grpc_client::GrpcClientUI> transport;
        QString message;
        JsonReplyFunc reply;
        QString commandId;
        std::chrono::steady_clock::time_point due;
    };

    struct SettingsReadCallbacks
    {
        std::function<void(const boost::property_tree::ptree&)> reply;
        std::function<void(const grpc::Status&)> error;
    };

    static void runJsonSendStep(const JsonSendStep& step);
    SettingsReadCallbacks settingsReadCallbacks(void (TavrixClient::*completed)(QString));
    // A list asked for while the server does not capture waits for a state
    // that says it does, unless whileStopped.
    void requestZoneList(int zoneClass, const char* where, bool whileStopped = false);
    void setSettingsByLists(const QStringList& paths, const QStringList& values, bool json);
    void getSettingsByPaths(const QStringList& paths, bool json);

    struct Endpoint
    {
        std::string name;
        std::string address;
        quint16 port = 0;
    };

    // A port the server reported when it is in 1-65535, else the fallback.
    static quint16 usablePort(int reported, quint16 fallback);
    // Under the state mutex: portNumberChanged when the ports of state differ
    // from the cached ones.
    void announcePorts(const protobuf::ServerState& state);
    // The reply to a state request stands in for a first push that is late:
    // before any state is known, its ports are cached and announced as a
    // first state's, so that the data stream is aimed without the push.
    void takePortsBeforeFirstPush(const protobuf::ServerState& state);
    Endpoint endpoint() const;
    void wakeMonitor();
    void monitorServerConnection();
    void onConnectionStatus(bool status);
    // Publisher and sensor-location reads, run on the command thread through
    // the queued requestTCPPublisherSettings and requestSensorOrigins. Asked
    // while the connection does not stand (a client just made for another
    // server, or one between connections), a read waits for the connection
    // and goes out once it is made, instead of failing for want of it.
    void doRequestTCPPublisherSettings();
    void doRequestSensorOrigins();
    // The reads that wait, sent when the connection is made.
    void sendAwaitedReads();
    // Starts a log download: the user authentication log (file type 4) when
    // `userLog`, else the zone violation log (6), each with its texts and signal.
    void downloadLogFile(const QString& file_name, const QString& save_to_path, bool userLog);
    // Writes the message in protobuf text form between the header and the
    // footer, only while this client logs at trace level.
    void traceDump(const char* header, const google::protobuf::Message& message) const;

    const quint16 defaultConfigurePort = 17175;
    const quint16 defaultMonitorPort = 17176;
    mutable std::mutex endpointMutex;
    std::string serverName;
    std::string serverAddress;
    quint16 serverPort = 0;
    std::shared_ptr<grpc_client::GrpcClientUI> transport;
    ServerMessageBroker* broker = nullptr;
    std::atomic<bool> connected{false};
    std::atomic<bool> disconnectRequested{false};
    std::atomic<bool> running{true};
    // The gate, open or closed, until the client goes, and the flag that it
    // is closed: deliver() reads the flag on any thread and posts through the
    // gate under the gate mutex, which retire() takes to set it.
    class Gate;
    std::mutex gateMutex;
    Gate* ownGate = nullptr;
    std::atomic<bool> retired{false};
    QString serverVersion;
    mutable std::mutex stateMutex;
    protobuf::ServerState cachedServerState;
    bool serverStateKnown = false;
    // Pushed states handled so far: a state reply computed before a push
    // may be delivered after it, and then reports the push's state.
    std::uint64_t serverStatePushes = 0;
    // Zone lists asked for before the server reported capturing, one bit per
    // zone class; asked again when the pushed state says capturing.
    unsigned pendingZoneLists = 0;
    // Reads waiting for the connection (see doRequestSensorOrigins).
    std::atomic<bool> sensorOriginsAwaited{false};
    std::atomic<bool> publishersAwaited{false};
    std::unique_ptr<std::thread> monitorThread;
    bool wakeFlag = false;
    std::mutex monitorMutex;
    std::condition_variable monitorCondition;
    QDateTime lastJsonSendTime;
    // Postponed JSON commands in call order, and the precise timer of the
    // first; both only touched on the command thread.
    std::deque<JsonSendStep> pendingJsonSends;
    QTimer* jsonSendTimer = nullptr;
};

} // namespace korvanta::tavrix
