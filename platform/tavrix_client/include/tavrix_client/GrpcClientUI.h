#pragma once

#include "tavrix_client/ZonesMap.h"
#include "tavrix_client/state/SectionInfo.h"

#include "grpc_client/GrpcClient.h"
#include "sensor_state_list.pb.h"
#include "server_message.pb.h"
#include "tavrix_service.pb.h"
#include "zone_3d.pb.h"
#include "zone_requests.pb.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <logging_manager/LoggedComponent.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grpc {
class ClientContext;
} // namespace grpc

namespace korvanta {
namespace tavrix {
namespace grpc_client {

class CallEngine;

/// The typed requests and push subscriptions of the command service.
///
/// Exactly one callback. Every asynchronous request returns at once; later
/// exactly one of its callbacks runs, on one of this object's own
/// completion-queue threads: the reply, or the error callback with a status
/// that is never OK. Each call has a deadline. A callback that throws is
/// caught and logged. Values the wire cannot carry (a publisher port outside
/// 0-65535, an unknown format text, a missing zone) are refused with
/// INVALID_ARGUMENT and nothing is sent; a reply that cannot be understood
/// (a settings text that does not parse, an unknown enumeration value) ends
/// in the error callback with INTERNAL.
///
/// Enabled states: ZonesEnableStatus, ViolationRecodingStatus and
/// EnableResult give the reply their `enable` flag when their `result` is
/// true; otherwise the error callback gets FAILED_PRECONDITION.
///
/// Blocking calls: the five recording calls (and the base's monitor-mode
/// switch and download cancel) wait at most about a second; on failure they
/// write a warning line with the status, requestIsRecordingOn returns false
/// and requestRecordingParams leaves its outputs as given.
///
/// Shutdown cancels every call in flight, each ending with CANCELLED, and
/// returns only when no callback is running or will run. It may be called
/// from any thread, also from inside a callback; the object may be destroyed
/// on any thread, its own included. A request made after shutdown gets its
/// CANCELLED error at once on the calling thread.
///
/// AddSettings exchange: the location record goes first and the server
/// answers READY; the calibration and settings files that the request names
/// follow by PutFile, then SENT_ALL_DATA; the server answers SUCCESS (reply
/// true) or FAILED (reply false). A named local file that is missing or
/// unreadable fails the call before anything is sent.
class GrpcClientUI : public GrpcClient, public LoggedComponent
{
public:
    using ErrorCallback = GrpcClient::ErrorCallback;
    using BoolReply = std::function<void(bool)>;
    using StringsReply = std::function<void(const std::vector<std::string>&)>;
    using SettingsReply = std::function<void(const boost::property_tree::ptree&)>;
    using SensorInfoVector = std::vector<state::SectionInfo<0>>;
    using PublisherInfoVector = std::vector<state::SectionInfo<1>>;

    GrpcClientUI();
    ~GrpcClientUI() override;

    void shutdown() override;

    // Push topics (see GrpcClient): handlers run on the push stream's thread.
    void subscribeToServerState(const std::function<void(const protobuf::ServerState&)>& handler);
    void subscribeToSensorState(const std::function<void(const protobuf::SensorState&)>& handler);
    void subscribeToZoneState(const std::function<void(const protobuf::ZoneState&)>& handler);
    void subscribeToJsonPush(const std::function<void(const protobuf::JsonPush&)>& handler);

    // JSON channel and states.
    void requestSendJson(const std::string& json,
                         const std::function<void(const std::string&)>& reply,
                         const ErrorCallback& error);
    void requestServerState(const std::function<void(const protobuf::ServerState&)>& reply,
                            const ErrorCallback& error);
    void
    requestSensorState(const std::vector<std::string>& sensorIps,
                       const std::function<void(const std::vector<protobuf::SensorState>&)>& reply,
                       const ErrorCallback& error);

    // Zones. The zone of an add or edit is owned by this object from the call on.
    void requestZones(const protobuf::QZoneClass& zoneClass,
                      const std::function<void(ZonesMap)>& reply, const ErrorCallback& error);
    void requestAddZone(protobuf::QZone3D* zone, const BoolReply& reply,
                        const ErrorCallback& error);
    void requestEditZone(protobuf::QZone3D* zone, const BoolReply& reply,
                         const ErrorCallback& error);
    void requestRemoveZone(int zoneClass, const std::string& uuid, const BoolReply& reply,
                           const ErrorCallback& error);

    // Global enabled states and event-zone violations.
    void requestGetZonesEnabled(const protobuf::QZoneClass& zoneClass, const BoolReply& reply,
                                const ErrorCallback& error);
    void requestSetZonesEnabled(const protobuf::QZoneClass& zoneClass, bool on,
                                const BoolReply& reply, const ErrorCallback& error);
    void requestGetZonesLogToFileEnabled(const BoolReply& reply, const ErrorCallback& error);
    void requestSetZonesLogToFileEnabled(bool on, const BoolReply& reply,
                                         const ErrorCallback& error);
    void requestGetEventZoneViolationRecordingEnabled(const BoolReply& reply,
                                                      const ErrorCallback& error);
    void requestSetEventZoneViolationRecordingEnabled(bool on, const BoolReply& reply,
                                                      const ErrorCallback& error);
    void requestChangeEventZoneViolationTrigger(int command, const std::string& uuid, int trigger,
                                                int triggerOld, const BoolReply& reply,
                                                const ErrorCallback& error);
    void requestChangeEventZoneViolationAction(int command, const std::string& uuid, int trigger,
                                               int newAction, int oldAction, const BoolReply& reply,
                                               const ErrorCallback& error);
    void requestGetRulesEnabled(const BoolReply& reply, const ErrorCallback& error);
    void requestGetPTZEnabled(const BoolReply& reply, const ErrorCallback& error);

    // Settings. Text requests are sent as they are; trees are written in the
    // given format. Replies arrive as trees whatever the format.
    void requestSettingsList(const StringsReply& reply, const ErrorCallback& error);
    void requestGetSettings(const std::string& request, const protobuf::SettingsFormat& format,
                            const SettingsReply& reply, const ErrorCallback& error);
    void requestGetSettings(const boost::property_tree::ptree& request,
                            const protobuf::SettingsFormat& format, const SettingsReply& reply,
                            const ErrorCallback& error);
    void requestSetSettings(const std::string& request, const protobuf::SettingsFormat& format,
                            const BoolReply& reply, const ErrorCallback& error);
    void requestSetSettings(const boost::property_tree::ptree& request,
                            const protobuf::SettingsFormat& format, const BoolReply& reply,
                            const ErrorCallback& error);
    void requestAddSettings(bool singleSensor, const std::string& sensorName,
                            const std::string& sensorIp, const std::string& multicastIp,
                            const std::string& sensorModel, const std::string& templateName,
                            const std::vector<std::string>& lidars,
                            const std::string& calibrationFilePath,
                            const std::string& pelsanSettingsFilePath,
                            const std::string& worldLidarName, bool keepLocationSettings,
                            bool keepCameraCalibration, const BoolReply& reply,
                            const ErrorCallback& error);

    // Publisher and sensor-location sections.
    void requestGetSettings_Publisher(
        const std::function<void(const PublisherInfoVector&, float)>& reply,
        const ErrorCallback& error);
    void requestSetSettings_Publisher(const BoolReply& reply, const ErrorCallback& error,
                                      const PublisherInfoVector& publishers, float frequency);
    void requestGetSettings_SensorLocation(
        const std::function<void(const SensorInfoVector&, float)>& reply,
        const ErrorCallback& error);

    // Live and playback.
    void requestStartPlay(const BoolReply& reply, const ErrorCallback& error,
                          const protobuf::ServerMode& mode, const std::string& brecName);
    void requestStopPlay(const BoolReply& reply, const ErrorCallback& error);
    void requestSpeedUpPlayback(const BoolReply& reply, const ErrorCallback& error);
    void requestSlowDownPlayback(const BoolReply& reply, const ErrorCallback& error);
    void requestPausePlayback(const BoolReply& reply, const ErrorCallback& error);
    void requestResumePlayback(const BoolReply& reply, const ErrorCallback& error);
    void requestSeekPlayback(long long seconds, int nanoseconds, const BoolReply& reply,
                             const ErrorCallback& error);
    void requestStepPlayback(long long seconds, int nanoseconds, const BoolReply& reply,
                             const ErrorCallback& error);
    void requestReplayPlayback(const BoolReply& reply, const ErrorCallback& error);

    // Recordings.
    void requestBrecList(const StringsReply& reply, const ErrorCallback& error);
    void requestSetBrec(const std::string& brecName, const BoolReply& reply,
                        const ErrorCallback& error);
    void requestResetTrack(const BoolReply& reply, const ErrorCallback& error);
    void requestStartRecording();
    void requestStopRecording();
    bool requestIsRecordingOn();
    void requestRecordingParams(std::string& recordPath, unsigned int& compression);
    void requestSetRecordingParams(const std::string& recordPath, unsigned int compression);

    /// Downloads a recording (RECORDING_BREC_FILE) into `folder`; see GrpcClient.
    void requestDownloadBrec(const std::string& brecName, const std::string& folder,
                             const ProgressCallback& progress, const BoolReply& completion,
                             const ErrorCallback& error, const FileCallback& cancellation);

private:
    void playback(int command, long long seconds, int nanoseconds, const std::string& brecName,
                  const std::function<void(const protobuf::PlaybackResponse&)>& reply,
                  const ErrorCallback& error);
    void settingsCall(const std::string& bytes, int command, int format,
                      const std::function<void(const protobuf::SettingsResponse&)>& reply,
                      const ErrorCallback& error);
    bool blockingCall(const char* what,
                      const std::function<grpc::Status(grpc::ClientContext&)>& call);

    std::shared_ptr<CallEngine> engine_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
