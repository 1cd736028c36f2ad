#include "SimService.h"

#include "SimSettingsCodec.h"

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;

// Every unary procedure starts alike: log, then delay, hang or fail as injected.
#define SIM_BEGIN(name)                                                                          \
    St status;                                                                                   \
    bool resultFalse = false;                                                                    \
    if (!begin(c, name, *rq, status, resultFalse)) {                                             \
        return status;                                                                           \
    }

bool SimService::begin(Ctx* c, const char* method, const google::protobuf::Message& request,
                       St& status, bool& resultFalse)
{
    core_.logRequest(method, request);
    return core_.prelude(c, method, status, resultFalse);
}

void SimService::pushZoneEvent(pb::ZoneState::ZoneAction action, const pb::QZone3D& zone,
                               int zoneClass, const std::string& uuid)
{
    pb::PubSubResponse response;
    response.set_topic(pb::ZONE_STATE);
    auto* event = response.mutable_zone_state()->add_events();
    event->set_zone_action(action);
    *event->mutable_zone_3d() = zone;
    event->set_zone_class(static_cast<pb::QZoneClass>(zoneClass));
    event->set_zone_uuid(uuid);
    core_.push(response);
}

void SimService::pushPlayMessage(int state)
{
    pb::PubSubResponse response;
    response.set_topic(pb::SERVER_MESSAGE);
    auto* message = response.mutable_server_message();
    message->mutable_play_msg()->set_state(static_cast<pb::PlayMessage::State>(state));
    message->set_level(pb::INFO_LEVEL);
    message->set_content(state == pb::PlayMessage::RECORD_START ? "Recording started"
                                                                 : "Recording stopped");
    core_.push(response);
}

SimService::St SimService::SendJsonText(Ctx* c, const pb::JsonMessage* rq, pb::JsonMessage* rs)
{
    SIM_BEGIN("SendJsonText");
    std::string id;
    try {
        std::istringstream input(rq->text());
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(input, tree);
        id = tree.get<std::string>("command.id", "");
    } catch (const boost::property_tree::ptree_error&) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "the command is not JSON");
    }
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    auto found = core_.state.jsonReplies.find(id);
    rs->set_text(found != core_.state.jsonReplies.end() ? found->second
                                                        : core_.state.jsonDefaultReply);
    return St::OK;
}

SimService::St SimService::GetZones(Ctx* c, const pb::ZonesRequest* rq, pb::QZone3DArray* rs)
{
    SIM_BEGIN("GetZones");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    for (const auto& zone : core_.state.zones[rq->zone_class()]) {
        *rs->add_zone_3d() = zone;
    }
    rs->set_timestamp(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count()));
    return St::OK;
}

SimService::St SimService::AddZone(Ctx* c, const pb::AddZoneRequest* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("AddZone");
    const pb::QZone3D& zone = rq->zone();
    if (resultFalse || zone.uuid().empty()) {
        rs->set_result(false);
        return St::OK;
    }
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& zones = core_.state.zones[zone.zone_class()];
        const bool exists = std::any_of(zones.begin(), zones.end(), [&](const pb::QZone3D& z) {
            return z.uuid() == zone.uuid();
        });
        if (exists) {
            rs->set_result(false);
            return St::OK;
        }
        zones.push_back(zone);
    }
    rs->set_result(true);
    pushZoneEvent(pb::ZoneState::CREATED_ZONE, zone, zone.zone_class(), zone.uuid());
    return St::OK;
}

SimService::St SimService::EditZone(Ctx* c, const pb::QZone3D* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("EditZone");
    bool found = false;
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        for (auto& zone : core_.state.zones[rq->zone_class()]) {
            if (zone.uuid() == rq->uuid()) {
                zone = *rq;
                found = true;
            }
        }
    }
    rs->set_result(found);
    if (found) {
        pushZoneEvent(pb::ZoneState::UPDATED_ZONE, *rq, rq->zone_class(), rq->uuid());
    }
    return St::OK;
}

SimService::St SimService::RemoveZone(Ctx* c, const pb::RemoveZoneRequest* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("RemoveZone");
    bool found = false;
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& zones = core_.state.zones[rq->zone_class()];
        auto end = std::remove_if(zones.begin(), zones.end(), [&](const pb::QZone3D& z) {
            return z.uuid() == rq->uuid();
        });
        found = end != zones.end();
        zones.erase(end, zones.end());
    }
    rs->set_result(found);
    if (found) {
        pushZoneEvent(pb::ZoneState::DELETED_ZONE, pb::QZone3D(), rq->zone_class(), rq->uuid());
    }
    return St::OK;
}

SimService::St SimService::SetZonesEnabled(Ctx* c, const pb::EnableZonesRequest* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("SetZonesEnabled");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        core_.state.zonesEnabled[rq->zone_class()] = rq->enable();
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetZonesEnabled(Ctx* c, const pb::ZonesRequest* rq, pb::ZonesEnableStatus* rs)
{
    SIM_BEGIN("GetZonesEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.zonesEnabled[rq->zone_class()]);
    return St::OK;
}

SimService::St SimService::SetZonesLogToFileEnabled(Ctx* c, const pb::EnableZonesLogToFileRequest* rq,
                                        pb::RequestResult* rs)
{
    SIM_BEGIN("SetZonesLogToFileEnabled");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        core_.state.zonesLogToFile = rq->enable();
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetZonesLogToFileEnabled(Ctx* c, const pb::Empty* rq, pb::ZonesEnableStatus* rs)
{
    SIM_BEGIN("GetZonesLogToFileEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.zonesLogToFile);
    return St::OK;
}

SimService::St SimService::ChangeEventZoneViolationAction(Ctx* c, const pb::ChangeViolationActionRequest* rq,
                                              pb::RequestResult* rs)
{
    SIM_BEGIN("ChangeEventZoneViolationAction");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& actions = core_.state.violationActions[rq->zone_uuid()][rq->trigger_state()];
        auto old = std::find(actions.begin(), actions.end(), int(rq->old_action()));
        if (rq->cmd() == pb::REMOVE || rq->cmd() == pb::EDIT) {
            if (old != actions.end()) {
                actions.erase(old);
            }
        }
        if (rq->cmd() != pb::REMOVE) {
            actions.push_back(rq->action());
        }
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::ChangeEventZoneViolationTrigger(Ctx* c,
                                               const pb::ChangeViolationTriggerRequest* rq,
                                               pb::RequestResult* rs)
{
    SIM_BEGIN("ChangeEventZoneViolationTrigger");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& triggers = core_.state.violationActions[rq->zone_uuid()];
        auto old = triggers.find(rq->old_trigger_state());
        std::vector<int> moved;
        if (old != triggers.end()) {
            moved = old->second;
            triggers.erase(old);
        }
        triggers[rq->trigger_state()] = moved;
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetEventZoneViolationActions(Ctx* c, const pb::GetEventZoneViolationRequest* rq,
                                            pb::GetEventZoneViolationResponse* rs)
{
    SIM_BEGIN("GetEventZoneViolationActions");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    for (const auto& trigger : core_.state.violationActions[rq->uuid()]) {
        auto& list = (*rs->mutable_action_map())[trigger.first];
        for (int action : trigger.second) {
            list.add_violation_actions(static_cast<pb::ViolationAction>(action));
        }
    }
    return St::OK;
}

SimService::St SimService::SetEventZoneViolationRecordingEnabled(Ctx* c, const pb::ViolationRecodingStatus* rq,
                                                     pb::RequestResult* rs)
{
    SIM_BEGIN("SetEventZoneViolationRecordingEnabled");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        core_.state.violationRecording = rq->enable();
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetEventZoneViolationRecordingEnabled(Ctx* c, const pb::Empty* rq,
                                                     pb::ViolationRecodingStatus* rs)
{
    SIM_BEGIN("GetEventZoneViolationRecordingEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.violationRecording);
    return St::OK;
}

SimService::St SimService::GetRulesEnabled(Ctx* c, const pb::Empty* rq, pb::EnableResult* rs)
{
    SIM_BEGIN("GetRulesEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.rulesEnabled);
    return St::OK;
}

SimService::St SimService::GetPTZEnabled(Ctx* c, const pb::Empty* rq, pb::EnableResult* rs)
{
    SIM_BEGIN("GetPTZEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.ptzEnabled);
    return St::OK;
}

SimService::St SimService::GetSettingsTemplateList(Ctx* c, const pb::Empty* rq,
                                       pb::GetSettingsTemplateResponse* rs)
{
    SIM_BEGIN("GetSettingsTemplateList");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    for (const auto& name : core_.state.templates) {
        rs->add_settings_template(name);
    }
    return St::OK;
}

SimService::St SimService::GetSettings(Ctx* c, const pb::GetSettingsRequest* rq,
                           pb::SettingsSectionResponse* rs)
{
    SIM_BEGIN("GetSettings");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_section(rq->section());
    if (rq->section() == pb::PUBLISHER) {
        *rs->mutable_publishers() = core_.state.publishers;
    } else {
        *rs->mutable_sensor_location() = core_.state.sensorLocation;
    }
    return St::OK;
}

SimService::St SimService::SetSettings(Ctx* c, const pb::SettingsSectionResponse* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("SetSettings");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        if (rq->has_publishers()) {
            core_.state.publishers = rq->publishers();
        } else if (rq->has_sensor_location()) {
            core_.state.sensorLocation = rq->sensor_location();
        }
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::Settings(Ctx* c, const pb::SettingsRequest* rq, pb::SettingsResponse* rs)
{
    SIM_BEGIN("Settings");
    rs->set_command(rq->command());
    rs->set_format(rq->format());
    try {
        const auto request = parseSettings(rq->stream(), rq->format());
        const auto requested = request.get_child_optional("Settings");
        if (!requested) {
            return St(grpc::StatusCode::INVALID_ARGUMENT, "the request has no Settings node");
        }
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        if (rq->command() == pb::SET_COMMAND) {
            if (!resultFalse) {
                mergeSettings(*requested, core_.state.settings);
            }
            rs->set_result(!resultFalse);
        } else if (rq->command() == pb::GET_COMMAND) {
            boost::property_tree::ptree reply;
            reply.add_child("Settings", selectSettings(*requested, core_.state.settings));
            rs->set_stream(writeSettings(reply, rq->format()));
        } else {
            return St(grpc::StatusCode::INVALID_ARGUMENT, "unspecified settings command");
        }
    } catch (const std::exception& e) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, e.what());
    }
    return St::OK;
}

SimService::St SimService::SetRecordingParams(Ctx* c, const pb::RecordingParams* rq, pb::Empty*)
{
    SIM_BEGIN("SetRecordingParams");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    core_.state.recordingParams = *rq;
    return St::OK;
}

SimService::St SimService::GetRecordingParams(Ctx* c, const pb::Empty* rq, pb::RecordingParams* rs)
{
    SIM_BEGIN("GetRecordingParams");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    *rs = core_.state.recordingParams;
    return St::OK;
}

SimService::St SimService::SetRecordingStatus(Ctx* c, const pb::RecordingStatus* rq, pb::Empty*)
{
    SIM_BEGIN("SetRecordingStatus");
    const bool start = rq->status() == pb::START;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        changed = core_.state.recording != start;
        core_.state.recording = start;
    }
    if (changed) {
        pushPlayMessage(start ? pb::PlayMessage::RECORD_START : pb::PlayMessage::RECORD_STOP);
    }
    return St::OK;
}

SimService::St SimService::GetRecordingStatus(Ctx* c, const pb::Empty* rq, pb::RecordingStatus* rs)
{
    SIM_BEGIN("GetRecordingStatus");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_status(core_.state.recording ? pb::START : pb::STOP);
    return St::OK;
}

SimService::St SimService::StopPlay(Ctx* c, const pb::Empty* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("StopPlay");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        core_.state.serverState.set_is_capturing(false);
        core_.state.serverState.set_is_paused(false);
    }
    rs->set_result(!resultFalse);
    if (!resultFalse) {
        core_.pushCurrentState();
    }
    return St::OK;
}

SimService::St SimService::StartPlay(Ctx* c, const pb::StartPlayRequest* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("StartPlay");
    bool accepted = !resultFalse;
    if (accepted) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& state = core_.state;
        if (rq->mode() == pb::PLAYBACK) {
            const auto& names = state.recordings;
            accepted = std::find(names.begin(), names.end(), rq->brec_name()) != names.end();
        }
        if (accepted) {
            state.serverState.set_mode(rq->mode());
            state.serverState.set_brec_name(rq->mode() == pb::PLAYBACK ? rq->brec_name() : "");
            state.serverState.set_is_capturing(true);
            state.serverState.set_is_paused(false);
        }
    }
    rs->set_result(accepted);
    if (accepted) {
        core_.pushCurrentState();
    }
    return St::OK;
}

SimService::St SimService::Playback(Ctx* c, const pb::PlaybackRequest* rq, pb::PlaybackResponse* rs)
{
    SIM_BEGIN("Playback");
    bool result = !resultFalse;
    bool stateChanged = false;
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& state = core_.state;
        switch (rq->cmd()) {
        case pb::GET_BREC_LIST:
            for (const auto& name : state.recordings) {
                rs->add_brec_list(name);
            }
            break;
        case pb::SET_BREC:
            result = result && std::find(state.recordings.begin(), state.recordings.end(),
                                         rq->brec_name()) != state.recordings.end();
            if (result) {
                state.serverState.set_brec_name(rq->brec_name());
                stateChanged = true;
            }
            break;
        case pb::PAUSE:
        case pb::RESUME:
        case pb::REPLAY:
            if (result) {
                state.serverState.set_is_paused(rq->cmd() == pb::PAUSE);
                stateChanged = true;
            }
            break;
        default:
            break;
        }
    }
    rs->set_result(result);
    if (stateChanged) {
        core_.pushCurrentState();
    }
    return St::OK;
}

SimService::St SimService::ResetTrack(Ctx* c, const pb::Empty* rq, pb::RequestResult* rs)
{
    SIM_BEGIN("ResetTrack");
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetServerState(Ctx* c, const pb::Empty* rq, pb::ServerState* rs)
{
    SIM_BEGIN("GetServerState");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    *rs = core_.state.serverState;
    return St::OK;
}

SimService::St SimService::GetSensorState(Ctx* c, const pb::GetSensorStateRequest* rq,
                              pb::SensorStateList* rs)
{
    SIM_BEGIN("GetSensorState");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    const auto& wanted = rq->sensor_ip_list();
    for (const auto& sensor : core_.state.sensorStates) {
        if (wanted.empty() ||
            std::find(wanted.begin(), wanted.end(), sensor.sensor_ip()) != wanted.end()) {
            *rs->add_sensor_state_list() = sensor;
        }
    }
    return St::OK;
}

SimService::St SimService::UpdateServerCount(Ctx* c, const pb::UpdateServerCountRequest* rq,
                                 pb::RequestResult* rs)
{
    SIM_BEGIN("UpdateServerCount");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    core_.state.serverCount = rq->server_count();
    rs->set_result(!resultFalse);
    return St::OK;
}

#undef SIM_BEGIN

} // namespace sim
} // namespace tavrix
} // namespace korvanta
