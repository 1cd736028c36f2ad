/*
 * Answers the simulated server's gRPC calls from one shared SimServer::Core. SIM_BEGIN opens a
 * unary handler: it declares its objects in the handler's own scope, not in a block, so the guard
 * and the log entry live until the handler returns. It needs parameters named c and rq, leaves
 * status and resultFalse for the handler to use, and returns early when the prelude says so.
 * Streaming handlers have no rq, so they call the prelude themselves after their first Read. gRPC
 * may run handlers on several threads at once, so the simulated state is reached under
 * core_.stateMutex.
 */
#pragma once

#include "SimCore.h"

// Every unary procedure starts alike: counted as being answered until it
// returns, delayed, hung or failed as injected, and logged once it has acted
// (as it returns, its reply and pushes made) or once its fault took hold.
#define SIM_BEGIN(name)                                                                            \
    AnswerGuard answering(core_);                                                                  \
    SimLogEntry logged(core_, name, *rq);                                                          \
    St status;                                                                                     \
    bool resultFalse = false;                                                                      \
    if (!core_.prelude(c, name, status, resultFalse, logged)) {                                    \
        return status;                                                                             \
    }

namespace korvanta {
namespace tavrix {
namespace sim {

/// The command service of the simulated server: answers from the core's
/// state, logs every request once it has acted on it and applies the
/// injected faults.
class SimService final : public protobuf::TavrixService::Service
{
public:
    // Keeps a reference only, so the core must outlive the service.
    explicit SimService(SimServer::Core& core) : core_(core) {}

    using Ctx = grpc::ServerContext;
    using St = grpc::Status;
    template <class T>
    using Rw = grpc::ServerReaderWriter<T, T>;

    // The first message asks for the configuration lease and one Empty written back grants it. A
    // request that is declined gets no message, just the end of the stream with status OK.
    St SwitchToConfigMode(Ctx* c, Rw<protobuf::Empty>* stream) override;
    St SendJsonText(Ctx* c, const protobuf::JsonMessage* rq, protobuf::JsonMessage* rs) override;
    St GetZones(Ctx* c, const protobuf::ZonesRequest* rq, protobuf::QZone3DArray* rs) override;
    St AddZone(Ctx* c, const protobuf::AddZoneRequest* rq, protobuf::RequestResult* rs) override;
    St EditZone(Ctx* c, const protobuf::QZone3D* rq, protobuf::RequestResult* rs) override;
    St RemoveZone(Ctx* c, const protobuf::RemoveZoneRequest* rq,
                  protobuf::RequestResult* rs) override;
    St SetZonesEnabled(Ctx* c, const protobuf::EnableZonesRequest* rq,
                       protobuf::RequestResult* rs) override;
    St GetZonesEnabled(Ctx* c, const protobuf::ZonesRequest* rq,
                       protobuf::ZonesEnableStatus* rs) override;
    St SetZonesLogToFileEnabled(Ctx* c, const protobuf::EnableZonesLogToFileRequest* rq,
                                protobuf::RequestResult* rs) override;
    St GetZonesLogToFileEnabled(Ctx* c, const protobuf::Empty* rq,
                                protobuf::ZonesEnableStatus* rs) override;
    St ChangeEventZoneViolationAction(Ctx* c, const protobuf::ChangeViolationActionRequest* rq,
                                      protobuf::RequestResult* rs) override;
    St ChangeEventZoneViolationTrigger(Ctx* c, const protobuf::ChangeViolationTriggerRequest* rq,
                                       protobuf::RequestResult* rs) override;
    St GetEventZoneViolationActions(Ctx* c, const protobuf::GetEventZoneViolationRequest* rq,
                                    protobuf::GetEventZoneViolationResponse* rs) override;
    St SetEventZoneViolationRecordingEnabled(Ctx* c, const protobuf::ViolationRecodingStatus* rq,
                                             protobuf::RequestResult* rs) override;
    St GetEventZoneViolationRecordingEnabled(Ctx* c, const protobuf::Empty* rq,
                                             protobuf::ViolationRecodingStatus* rs) override;
    St GetRulesEnabled(Ctx* c, const protobuf::Empty* rq, protobuf::EnableResult* rs) override;
    St GetPTZEnabled(Ctx* c, const protobuf::Empty* rq, protobuf::EnableResult* rs) override;
    St GetSettingsTemplateList(Ctx* c, const protobuf::Empty* rq,
                               protobuf::GetSettingsTemplateResponse* rs) override;
    // The first message must carry a location and is answered with READY. The client then sends
    // messages until one says SENT_ALL_DATA, which is answered with SUCCESS or FAILED.
    St AddSettings(Ctx* c, grpc::ServerReaderWriter<protobuf::AddSettingsResponse,
                                                    protobuf::AddSettingsRequest>* stream) override;
    St GetSettings(Ctx* c, const protobuf::GetSettingsRequest* rq,
                   protobuf::SettingsSectionResponse* rs) override;
    St SetSettings(Ctx* c, const protobuf::SettingsSectionResponse* rq,
                   protobuf::RequestResult* rs) override;
    St Settings(Ctx* c, const protobuf::SettingsRequest* rq,
                protobuf::SettingsResponse* rs) override;
    St SetRecordingParams(Ctx* c, const protobuf::RecordingParams* rq,
                          protobuf::Empty* rs) override;
    St GetRecordingParams(Ctx* c, const protobuf::Empty* rq,
                          protobuf::RecordingParams* rs) override;
    St SetRecordingStatus(Ctx* c, const protobuf::RecordingStatus* rq,
                          protobuf::Empty* rs) override;
    St GetRecordingStatus(Ctx* c, const protobuf::Empty* rq,
                          protobuf::RecordingStatus* rs) override;
    St StopPlay(Ctx* c, const protobuf::Empty* rq, protobuf::RequestResult* rs) override;
    // A PLAYBACK of a recording that is not in the state's list is refused through a false result;
    // the gRPC status stays OK.
    St StartPlay(Ctx* c, const protobuf::StartPlayRequest* rq,
                 protobuf::RequestResult* rs) override;
    // One procedure for several commands: cmd selects the action, and the list of recordings is
    // filled in for GET_BREC_LIST only.
    St Playback(Ctx* c, const protobuf::PlaybackRequest* rq,
                protobuf::PlaybackResponse* rs) override;
    St ResetTrack(Ctx* c, const protobuf::Empty* rq, protobuf::RequestResult* rs) override;
    St GetServerState(Ctx* c, const protobuf::Empty* rq, protobuf::ServerState* rs) override;
    // An empty address list in the request asks for every sensor.
    St GetSensorState(Ctx* c, const protobuf::GetSensorStateRequest* rq,
                      protobuf::SensorStateList* rs) override;
    St UpdateServerCount(Ctx* c, const protobuf::UpdateServerCountRequest* rq,
                         protobuf::RequestResult* rs) override;
    // The client sends one description of the file it wants. The reply is a description with size
    // and chunk count, followed by the raw chunks.
    St GetFile(Ctx* c, Rw<protobuf::FileChunk>* stream) override;
    // The reverse of GetFile: a description first, then raw chunks numbered from 0 without gaps,
    // each acknowledged with its own index.
    St PutFile(
        Ctx* c,
        grpc::ServerReaderWriter<protobuf::FileChunkIndex, protobuf::FileChunk>* stream) override;
    // Each message read adds one topic to the same subscriber, which stays registered until the
    // stream ends.
    St PubSub(Ctx* c,
              grpc::ServerReaderWriter<protobuf::PubSubResponse, protobuf::PubSubRequest>* stream)
        override;

private:
    void pushZoneEvent(protobuf::ZoneState::ZoneAction action, const protobuf::QZone3D& zone,
                       int zoneClass, const std::string& uuid);
    // The state is a value of pb::PlayMessage, such as RECORD_START. SetRecordingStatus calls this
    // after it has released stateMutex.
    void pushPlayMessage(int state);
    /// The lidar's SENSOR_SPUN_UP, delay after the live start it belongs to.
    void pushSpunUp(const std::string& name, const std::string& host, std::uint64_t liveStart,
                    std::chrono::milliseconds delay);

    // Shared with the delayed pushes, whose conditions hold a reference to it too.
    SimServer::Core& core_;
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
