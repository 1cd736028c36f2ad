/*
 * Offers the server's procedures and push topics as methods with typed callbacks. A request method
 * fills a protobuf message from its arguments and passes it, with the current channel and a stub
 * method, to unaryRequest on the shared engine_; a lambda or one of two helpers turns the response
 * into what `reply` expects. Subscriptions go through subscribeTopic instead and pick one part out
 * of the pushed response. An empty `reply` or handler is allowed, and the result is then dropped.
 * The constructor starts the engine; shutdown ends it before the base client.
 */
#include "tavrix_client/GrpcClientUI.h"

#include "CallEngine.h"
#include "UnaryRequest.h"
#include "ZoneConversion.h"

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;
using Stub = CallEngine::Stub;

namespace {

// Two completions can run at the same time, so callbacks of different requests must guard any
// state they share.
constexpr int COMPLETION_THREADS = 2;

/// Reply of the enabled-state messages: `enable` when the server could
/// answer (`result`), otherwise an error.
template <class Message>
std::function<void(Message&)> enabledReply(const GrpcClientUI::BoolReply& reply,
                                           const GrpcClientUI::ErrorCallback& error)
{
    // The callbacks are copied into the lambda because it outlives this call. With result true and
    // enable false the caller gets reply(false), a valid answer; with result false the value of
    // enable is ignored and only `error` runs, if there is one.
    return [reply, error](Message& message) {
        if (message.result()) {
            if (reply) {
                reply(message.enable());
            }
        } else if (error) {
            error(grpc::Status(grpc::StatusCode::FAILED_PRECONDITION,
                               "the server could not report the state"));
        }
    };
}

// A refusal by the server is an ordinary answer here: result false arrives as reply(false) and not
// through the error callback, unlike in enabledReply.
std::function<void(pb::RequestResult&)> resultReply(const GrpcClientUI::BoolReply& reply)
{
    return [reply](pb::RequestResult& result) {
        if (reply) {
            reply(result.result());
        }
    };
}

} // namespace

// The engine must be owned by a shared_ptr before start, which hands shared references to its
// threads. Those threads refer to the engine and not to this object.
GrpcClientUI::GrpcClientUI()
    : LoggedComponent("GrpcClientUI")
    , engine_(std::make_shared<CallEngine>(getLogger(), COMPLETION_THREADS))
{
    engine_->start();
}

// Runs while engine_ and the base are still intact, so callbacks on other threads end before
// anything they may use is destroyed. If a callback drops the last reference to the client, this
// runs inside that callback; the engine then does not wait for it, and its thread keeps the engine
// alive.
GrpcClientUI::~GrpcClientUI() { shutdown(); }

// The engine goes first: its shutdown waits for the running callbacks, which thus end before the
// base client is taken down. Calling this again, as the destructor does after an explicit
// shutdown, is harmless for the engine.
void GrpcClientUI::shutdown()
{
    engine_->shutdown();
    GrpcClient::shutdown();
}

// An empty handler still subscribes to the topic; its messages are just ignored. The handler gets
// a reference into the response, so it must copy what it wants to keep after it returns. The other
// three subscriptions work the same way.
void GrpcClientUI::subscribeToServerState(
    const std::function<void(const pb::ServerState&)>& handler)
{
    subscribeTopic(pb::SERVER_STATE, [handler](const pb::PubSubResponse& response) {
        if (handler) {
            handler(response.server_state());
        }
    });
}

void GrpcClientUI::subscribeToSensorState(
    const std::function<void(const pb::SensorState&)>& handler)
{
    subscribeTopic(pb::SENSOR_STATE, [handler](const pb::PubSubResponse& response) {
        if (handler) {
            handler(response.sensor_state());
        }
    });
}

void GrpcClientUI::subscribeToZoneState(const std::function<void(const pb::ZoneState&)>& handler)
{
    subscribeTopic(pb::ZONE_STATE, [handler](const pb::PubSubResponse& response) {
        if (handler) {
            handler(response.zone_state());
        }
    });
}

void GrpcClientUI::subscribeToJsonPush(const std::function<void(const pb::JsonPush&)>& handler)
{
    subscribeTopic(pb::JSON_PUSH, [handler](const pb::PubSubResponse& response) {
        if (handler) {
            handler(response.json_push());
        }
    });
}

// The text travels as it is in both directions: nothing here parses it or checks that it is JSON.
void GrpcClientUI::requestSendJson(const std::string& json,
                                   const std::function<void(const std::string&)>& reply,
                                   const ErrorCallback& error)
{
    pb::JsonMessage request;
    request.set_text(json);
    unaryRequest<pb::JsonMessage, pb::JsonMessage>(
        *engine_, currentChannel(), &Stub::PrepareAsyncSendJsonText, request,
        [reply](pb::JsonMessage& answer) {
            if (reply) {
                reply(answer.text());
            }
        },
        error);
}

void GrpcClientUI::requestServerState(const std::function<void(const pb::ServerState&)>& reply,
                                      const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::ServerState>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetServerState, pb::Empty(),
        [reply](pb::ServerState& state) {
            if (reply) {
                reply(state);
            }
        },
        error);
}

// Addresses are sent in the given order, duplicates included, and an empty vector is sent as an
// empty list. The vector passed to `reply` is a temporary that ends with the callback.
void GrpcClientUI::requestSensorState(
    const std::vector<std::string>& sensorIps,
    const std::function<void(const std::vector<pb::SensorState>&)>& reply,
    const ErrorCallback& error)
{
    pb::GetSensorStateRequest request;
    for (const auto& ip : sensorIps) {
        request.add_sensor_ip_list(ip);
    }
    unaryRequest<pb::GetSensorStateRequest, pb::SensorStateList>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetSensorState, request,
        [reply](pb::SensorStateList& list) {
            if (reply) {
                reply(std::vector<pb::SensorState>(list.sensor_state_list().begin(),
                                                   list.sensor_state_list().end()));
            }
        },
        error);
}

void GrpcClientUI::requestZones(const pb::QZoneClass& zoneClass,
                                const std::function<void(ZonesMap)>& reply,
                                const ErrorCallback& error)
{
    pb::ZonesRequest request;
    request.set_zone_class(zoneClass);
    // Copied into the lambda so that the later conversion does not need this object. The zones are
    // converted only if there is a `reply`, which gets the map by value and may keep it.
    const Logger logger = getLogger();
    unaryRequest<pb::ZonesRequest, pb::QZone3DArray>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetZones, request,
        [reply, logger](pb::QZone3DArray& zones) {
            if (reply) {
                reply(toZonesMap(zones, logger));
            }
        },
        error);
}

// Takes ownership of `zone` whatever the outcome: it must come from new, and the caller must
// neither use nor delete it afterwards.
void GrpcClientUI::requestAddZone(pb::QZone3D* zone, const BoolReply& reply,
                                  const ErrorCallback& error)
{
    std::unique_ptr<pb::QZone3D> owned(zone); // freed on every path
    if (!owned) {
        // Reported through the engine so that a missing zone reaches `error` like any other
        // failure, on a queue thread and not within this call, unless the engine is already shut
        // down.
        engine_->fail(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no zone given"), error);
        return;
    }
    pb::AddZoneRequest request;
    // Moves the contents into the request without a deep copy; `owned` is left with the empty
    // message and frees it.
    request.mutable_zone()->Swap(owned.get());
    unaryRequest<pb::AddZoneRequest, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncAddZone, request, resultReply(reply), error);
}

// Owns `zone` just as requestAddZone does, but the zone itself is the request message, so there is
// nothing to swap. It is freed on return, so nothing may refer to it after unaryRequest has
// returned.
void GrpcClientUI::requestEditZone(pb::QZone3D* zone, const BoolReply& reply,
                                   const ErrorCallback& error)
{
    std::unique_ptr<pb::QZone3D> owned(zone);
    if (!owned) {
        engine_->fail(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no zone given"), error);
        return;
    }
    unaryRequest<pb::QZone3D, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncEditZone, *owned, resultReply(reply), error);
}

// The class comes as a plain number and the uuid as text; neither is checked here before it is
// sent.
void GrpcClientUI::requestRemoveZone(int zoneClass, const std::string& uuid, const BoolReply& reply,
                                     const ErrorCallback& error)
{
    pb::RemoveZoneRequest request;
    request.set_zone_class(static_cast<pb::QZoneClass>(zoneClass));
    request.set_uuid(uuid);
    unaryRequest<pb::RemoveZoneRequest, pb::RequestResult>(*engine_, currentChannel(),
                                                           &Stub::PrepareAsyncRemoveZone, request,
                                                           resultReply(reply), error);
}

void GrpcClientUI::requestGetZonesEnabled(const pb::QZoneClass& zoneClass, const BoolReply& reply,
                                          const ErrorCallback& error)
{
    pb::ZonesRequest request;
    request.set_zone_class(zoneClass);
    unaryRequest<pb::ZonesRequest, pb::ZonesEnableStatus>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetZonesEnabled, request,
        enabledReply<pb::ZonesEnableStatus>(reply, error), error);
}

// The reply tells whether the server carried out the change, not the new state: switching zones
// off successfully gives reply(true).
void GrpcClientUI::requestSetZonesEnabled(const pb::QZoneClass& zoneClass, bool on,
                                          const BoolReply& reply, const ErrorCallback& error)
{
    pb::EnableZonesRequest request;
    request.set_zone_class(zoneClass);
    request.set_enable(on);
    unaryRequest<pb::EnableZonesRequest, pb::RequestResult>(*engine_, currentChannel(),
                                                            &Stub::PrepareAsyncSetZonesEnabled,
                                                            request, resultReply(reply), error);
}

void GrpcClientUI::requestGetZonesLogToFileEnabled(const BoolReply& reply,
                                                   const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::ZonesEnableStatus>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetZonesLogToFileEnabled, pb::Empty(),
        enabledReply<pb::ZonesEnableStatus>(reply, error), error);
}

void GrpcClientUI::requestSetZonesLogToFileEnabled(bool on, const BoolReply& reply,
                                                   const ErrorCallback& error)
{
    pb::EnableZonesLogToFileRequest request;
    request.set_enable(on);
    unaryRequest<pb::EnableZonesLogToFileRequest, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncSetZonesLogToFileEnabled, request,
        resultReply(reply), error);
}

void GrpcClientUI::requestGetEventZoneViolationRecordingEnabled(const BoolReply& reply,
                                                                const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::ViolationRecodingStatus>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetEventZoneViolationRecordingEnabled,
        pb::Empty(), enabledReply<pb::ViolationRecodingStatus>(reply, error), error);
}

void GrpcClientUI::requestSetEventZoneViolationRecordingEnabled(bool on, const BoolReply& reply,
                                                                const ErrorCallback& error)
{
    pb::ViolationRecodingStatus request;
    // In this message `result` says whether `enable` means anything, as enabledReply reads it on
    // the way back, so the request marks its value as valid.
    request.set_result(true);
    request.set_enable(on);
    unaryRequest<pb::ViolationRecodingStatus, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncSetEventZoneViolationRecordingEnabled,
        request, resultReply(reply), error);
}

// Both trigger values are sent whatever the command. The numbers are cast without a range check,
// and since they are all int, swapping `trigger` and `triggerOld` would still compile.
void GrpcClientUI::requestChangeEventZoneViolationTrigger(int command, const std::string& uuid,
                                                          int trigger, int triggerOld,
                                                          const BoolReply& reply,
                                                          const ErrorCallback& error)
{
    pb::ChangeViolationTriggerRequest request;
    request.set_cmd(static_cast<pb::ChangeCommand>(command));
    request.set_zone_uuid(uuid);
    request.set_trigger_state(static_cast<pb::TriggerState>(trigger));
    request.set_old_trigger_state(static_cast<pb::TriggerState>(triggerOld));
    unaryRequest<pb::ChangeViolationTriggerRequest, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncChangeEventZoneViolationTrigger, request,
        resultReply(reply), error);
}

// Changes an action under a single trigger, so only the action has an old and a new value. Mind
// the order: the new action comes before the old one.
void GrpcClientUI::requestChangeEventZoneViolationAction(int command, const std::string& uuid,
                                                         int trigger, int newAction, int oldAction,
                                                         const BoolReply& reply,
                                                         const ErrorCallback& error)
{
    pb::ChangeViolationActionRequest request;
    request.set_cmd(static_cast<pb::ChangeCommand>(command));
    request.set_zone_uuid(uuid);
    request.set_trigger_state(static_cast<pb::TriggerState>(trigger));
    request.set_action(static_cast<pb::ViolationAction>(newAction));
    request.set_old_action(static_cast<pb::ViolationAction>(oldAction));
    unaryRequest<pb::ChangeViolationActionRequest, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncChangeEventZoneViolationAction, request,
        resultReply(reply), error);
}

// The response type differs from that of the zone queries but has the same result and enable
// accessors, which is all the enabledReply template needs.
void GrpcClientUI::requestGetRulesEnabled(const BoolReply& reply, const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::EnableResult>(*engine_, currentChannel(),
                                              &Stub::PrepareAsyncGetRulesEnabled, pb::Empty(),
                                              enabledReply<pb::EnableResult>(reply, error), error);
}

// Has the same message types as requestGetRulesEnabled, so only the stub method tells them apart;
// the compiler would not notice a mix-up.
void GrpcClientUI::requestGetPTZEnabled(const BoolReply& reply, const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::EnableResult>(*engine_, currentChannel(),
                                              &Stub::PrepareAsyncGetPTZEnabled, pb::Empty(),
                                              enabledReply<pb::EnableResult>(reply, error), error);
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
