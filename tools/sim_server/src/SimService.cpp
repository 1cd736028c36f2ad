/*
 * Answers the simulated server's calls for JSON commands, zones, violation actions and settings,
 * reading and changing the state held in Core. Handlers open with SIM_BEGIN and then work on that
 * state under stateMutex. A refused change is normally reported as result false with an OK status,
 * while malformed JSON or settings input gives INVALID_ARGUMENT. Zone changes and some JSON
 * commands also notify subscribers, and this happens only after stateMutex is released, because a
 * push may block on a client's stream.
 */
#include "SimService.h"

#include "SimCounterLines.h"
#include "SimPtzCameras.h"
#include "SimRules.h"
#include "SimSettingsTree.h"

#include <tavrix_client/SettingsCodec.h>

#include "settings_manager/SettingsNestingCheck.h"
#include <grpc_client/JsonCommandCatalogue.h>

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;

// Class and uuid are passed apart from the zone because a deletion has no zone left to send and
// passes an empty one. Call it without stateMutex, since it writes to the subscribers' streams.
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

// Any state other than RECORD_START is sent with the text for a stopped recording.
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

// Parses and records the command, applies the fault set for its id, then finds a reply. A reply
// set with setJsonReply() wins over everything; next come the vault for its own group, the counter
// line, rule and camera handlers, the catalogue's default, and last the general default.
SimService::St SimService::SendJsonText(Ctx* c, const pb::JsonMessage* rq, pb::JsonMessage* rs)
{
    // The names status, resultFalse and logged used further down come from this macro, so it has
    // to stay ahead of them.
    SIM_BEGIN("SendJsonText");
    SimJsonCommand command;
    // Taken before parsing and before the fault for this command id, so a delay set with
    // setJsonFault() does not shift the recorded time.
    command.arrival = std::chrono::steady_clock::now();
    command.text = rq->text();
    try {
        // Checked before read_json, so text that nests too deeply never reaches the parser.
        if (utils::findExcessiveNesting(rq->text(), utils::SettingsTextFormat::Json) != 0) {
            return St(grpc::StatusCode::INVALID_ARGUMENT, "the command nests too deeply");
        }
        std::istringstream input(rq->text());
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(input, tree);
        // A missing group or id becomes an empty string rather than an error. Only text that fails
        // to parse is refused, and it is not recorded.
        command.group = tree.get<std::string>("group", "");
        command.id = tree.get<std::string>("command.id", "");
    } catch (const boost::property_tree::ptree_error&) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "the command is not JSON");
    }
    // Copied out because command is moved into the state below, while id and group are still
    // needed to choose the reply.
    const std::string id = command.id;
    const std::string group = command.group;
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        // Recorded before the fault is applied, so jsonCommands() also lists commands that are
        // then delayed or failed.
        core_.state.jsonCommands.push_back(std::move(command));
    }
    // A second fault check, this time keyed by command id, so one command can fail while others
    // sent through the same method still work.
    if (!core_.prelude(c, jsonFaultKey(id), status, resultFalse, logged)) {
        return status;
    }
    std::vector<std::string> pushes;
    std::vector<pb::SensorState> cameraStates;
    std::chrono::milliseconds cameraDelay{0};
    bool routed = false;
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        // A scripted reply switches the vault off for that id, even when the group matches.
        routed = group == SimLidarVault::GROUP &&
                 core_.state.jsonReplies.find(id) == core_.state.jsonReplies.end();
    }
    if (routed) {
        // The credential service takes its own locks, not the state's.
        rs->set_text(core_.vault.route(id, rq->text()));
        pushSensorAuthFailures(core_);
        return St::OK;
    }
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        // Looked up again because the lock was released in between and the replies may have
        // changed.
        auto found = core_.state.jsonReplies.find(id);
        SimCounterLineAnswer counterLines;
        SimRuleAnswer rules;
        SimPtzAnswer cameras;
        if (found != core_.state.jsonReplies.end()) {
            rs->set_text(found->second);
        } else if ((counterLines = answerCounterLineCommand(core_.state, id, rq->text())).handled) {
            rs->set_text(counterLines.reply);
            pushes = std::move(counterLines.pushes);
        } else if ((rules = answerRuleCommand(core_.state, id, rq->text())).handled) {
            rs->set_text(rules.reply);
        } else if ((cameras = answerPtzCommand(core_.state, id, rq->text())).handled) {
            rs->set_text(cameras.reply);
            cameraStates = std::move(cameras.pushes);
            cameraDelay = core_.state.cameraDelay;
        } else if (const auto* entry = json::JsonCommandCatalogue::find(id)) {
            rs->set_text(entry->defaultReply);
        } else {
            rs->set_text(core_.state.jsonDefaultReply);
        }
    }
    // Sent after the lock is released but before the call returns, so a subscriber may see the
    // push ahead of the caller's reply.
    for (const std::string& text : pushes) {
        pb::PubSubResponse response;
        response.set_topic(pb::JSON_PUSH);
        response.mutable_json_push()->set_text(text);
        core_.push(response);
    }
    for (const pb::SensorState& state : cameraStates) {
        pb::PubSubResponse response;
        response.set_topic(pb::SENSOR_STATE);
        *response.mutable_sensor_state() = state;
        // All states get the same delay, read together with the answer. They are handed to the
        // scheduler, so the reply does not wait for them.
        core_.delayedPushes.schedule(cameraDelay, response);
    }
    return St::OK;
}

// Returns the zones of one class in stored order; a class without zones gives an empty list. The
// timestamp is in milliseconds since the system clock's epoch.
SimService::St SimService::GetZones(Ctx* c, const pb::ZonesRequest* rq, pb::QZone3DArray* rs)
{
    SIM_BEGIN("GetZones");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    for (const auto& zone : core_.state.zones[rq->zone_class()]) {
        *rs->add_zone_3d() = zone;
    }
    rs->set_timestamp(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()));
    return St::OK;
}

// Refuses an empty uuid, or one already used in the same class, with result false. The check
// covers that class only, so the same uuid may exist in another.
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

// Replaces the whole zone, not single fields, and keeps its place in the list. The search uses the
// class in the request, so a zone stored under class 1 is not found by an edit that says class 2,
// and the result is false.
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
        // Sent only for a real change, so a failed edit produces no event.
        pushZoneEvent(pb::ZoneState::UPDATED_ZONE, *rq, rq->zone_class(), rq->uuid());
    }
    return St::OK;
}

SimService::St SimService::RemoveZone(Ctx* c, const pb::RemoveZoneRequest* rq,
                                      pb::RequestResult* rs)
{
    SIM_BEGIN("RemoveZone");
    bool found = false;
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& zones = core_.state.zones[rq->zone_class()];
        // Moves the kept zones to the front and returns the new end. With three zones and one
        // match, end is at index 2 and the erase drops one element; without a match nothing is
        // erased. found must be read first, because the erase invalidates end.
        auto end = std::remove_if(zones.begin(), zones.end(),
                                  [&](const pb::QZone3D& z) { return z.uuid() == rq->uuid(); });
        found = end != zones.end();
        zones.erase(end, zones.end());
    }
    rs->set_result(found);
    if (found) {
        pushZoneEvent(pb::ZoneState::DELETED_ZONE, pb::QZone3D(), rq->zone_class(), rq->uuid());
    }
    return St::OK;
}

// Sets one switch per zone class. The stored zones are untouched and subscribers get no event.
SimService::St SimService::SetZonesEnabled(Ctx* c, const pb::EnableZonesRequest* rq,
                                           pb::RequestResult* rs)
{
    SIM_BEGIN("SetZonesEnabled");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        core_.state.zonesEnabled[rq->zone_class()] = rq->enable();
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

// The enable flag is filled in even when a fault makes result false, so a client has to look at
// result first.
SimService::St SimService::GetZonesEnabled(Ctx* c, const pb::ZonesRequest* rq,
                                           pb::ZonesEnableStatus* rs)
{
    SIM_BEGIN("GetZonesEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.zonesEnabled[rq->zone_class()]);
    return St::OK;
}

SimService::St SimService::SetZonesLogToFileEnabled(Ctx* c,
                                                    const pb::EnableZonesLogToFileRequest* rq,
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

SimService::St SimService::GetZonesLogToFileEnabled(Ctx* c, const pb::Empty* rq,
                                                    pb::ZonesEnableStatus* rs)
{
    SIM_BEGIN("GetZonesLogToFileEnabled");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    rs->set_result(!resultFalse);
    rs->set_enable(core_.state.zonesLogToFile);
    return St::OK;
}

// Edits the action list of one zone and trigger. REMOVE erases the old action, EDIT erases it and
// appends the new one, and other commands only append. Editing 1 to 3 in the list 1, 2 gives 2, 3,
// so the position is not kept.
SimService::St
SimService::ChangeEventZoneViolationAction(Ctx* c, const pb::ChangeViolationActionRequest* rq,
                                           pb::RequestResult* rs)
{
    SIM_BEGIN("ChangeEventZoneViolationAction");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& actions = core_.state.violationActions[rq->zone_uuid()][rq->trigger_state()];
        // Finds the first match only; if an action was added twice, one copy remains after a
        // removal.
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

// Moves the actions of one trigger to another and replaces what the target had. With action 5
// under trigger 1 and 7 under trigger 2, moving 1 to 2 leaves only 5 under trigger 2.
SimService::St
SimService::ChangeEventZoneViolationTrigger(Ctx* c, const pb::ChangeViolationTriggerRequest* rq,
                                            pb::RequestResult* rs)
{
    SIM_BEGIN("ChangeEventZoneViolationTrigger");
    if (!resultFalse) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& triggers = core_.state.violationActions[rq->zone_uuid()];
        auto old = triggers.find(rq->old_trigger_state());
        std::vector<int> moved;
        if (old != triggers.end()) {
            // Copied before the erase destroys the list. This also keeps the actions when the old
            // and new trigger are the same.
            moved = old->second;
            triggers.erase(old);
        }
        triggers[rq->trigger_state()] = moved;
    }
    rs->set_result(!resultFalse);
    return St::OK;
}

SimService::St SimService::GetEventZoneViolationActions(Ctx* c,
                                                        const pb::GetEventZoneViolationRequest* rq,
                                                        pb::GetEventZoneViolationResponse* rs)
{
    SIM_BEGIN("GetEventZoneViolationActions");
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    for (const auto& trigger : core_.state.violationActions[rq->uuid()]) {
        // Creates the map entry even when the trigger has no actions, so the client still sees
        // that trigger with an empty list.
        auto& list = (*rs->mutable_action_map())[trigger.first];
        for (int action : trigger.second) {
            list.add_violation_actions(static_cast<pb::ViolationAction>(action));
        }
    }
    return St::OK;
}

// One switch for the whole server; the request names no zone that is used here.
SimService::St
SimService::SetEventZoneViolationRecordingEnabled(Ctx* c, const pb::ViolationRecodingStatus* rq,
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

// Any section other than PUBLISHER is answered with the sensor location, while the requested
// section is echoed unchanged.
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

// The part filled in decides what is stored; the section field is not read. The stored part is
// replaced as a whole, not merged.
SimService::St SimService::SetSettings(Ctx* c, const pb::SettingsSectionResponse* rq,
                                       pb::RequestResult* rs)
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

// Reads a settings tree in the request's format and either merges it into the stored settings or
// returns the parts it asks for. A forced false result blocks a SET from changing anything but
// does not affect a GET.
SimService::St SimService::Settings(Ctx* c, const pb::SettingsRequest* rq, pb::SettingsResponse* rs)
{
    SIM_BEGIN("Settings");
    rs->set_command(rq->command());
    rs->set_format(rq->format());
    try {
        const auto request = grpc_client::readSettings(rq->stream(), rq->format());
        // Refers into request rather than copying, so request must stay alive while requested is
        // used. Parsing is done before the lock is taken, which keeps the locked part short.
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
            // Wrapped in a Settings node again, so the reply has the same root as the request.
            reply.add_child("Settings", selectSettings(*requested, core_.state.settings));
            rs->set_stream(grpc_client::writeSettings(reply, rq->format()));
        } else {
            return St(grpc::StatusCode::INVALID_ARGUMENT, "unspecified settings command");
        }
    } catch (const std::exception& e) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, e.what());
    }
    return St::OK;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
