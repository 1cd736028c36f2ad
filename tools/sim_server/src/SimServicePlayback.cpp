// Recording, live and playback, and the state procedures of the simulated server.
#include "SimService.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;

// The reply is an Empty with no result field, so an injected false result has nowhere to show and
// resultFalse is not looked at.
SimService::St SimService::SetRecordingParams(Ctx* c, const pb::RecordingParams* rq, pb::Empty*)
{
    SIM_BEGIN("SetRecordingParams");
    // Declared after the objects of SIM_BEGIN and so destroyed before them: the mutex is free
    // again by the time the log entry is destroyed. The other handlers that lock up to their
    // return rely on the same order.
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
    // Any status other than START counts as a stop.
    const bool start = rq->status() == pb::START;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        // Compared before the new value is stored. Sending START twice gives changed = true, then
        // false, so the second call pushes no message.
        changed = core_.state.recording != start;
        core_.state.recording = start;
    }
    // Pushed after the block has released stateMutex, so the lock is not held while subscribers
    // are served.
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
        // Only the two flags are cleared. Mode and recording name stay, which lets a later REPLAY
        // start the same recording again.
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
    // Name and host of each lidar are copied under the lock, so that the spin-up pushes can be
    // scheduled after it is released. The list stays empty unless a LIVE start was accepted.
    std::vector<std::pair<std::string, std::string>> lidars;
    std::uint64_t liveStart = 0;
    std::chrono::milliseconds spinUpDelay{0};
    if (accepted) {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto& state = core_.state;
        // Only PLAYBACK names a recording and can fail here. A refused start leaves the server
        // state as it was.
        if (rq->mode() == pb::PLAYBACK) {
            const auto& names = state.recordings;
            accepted = std::find(names.begin(), names.end(), rq->brec_name()) != names.end();
        }
        if (accepted) {
            state.serverState.set_mode(rq->mode());
            // A start in another mode clears the name left by an earlier playback; REPLAY tests
            // for an empty name.
            state.serverState.set_brec_name(rq->mode() == pb::PLAYBACK ? rq->brec_name() : "");
            state.serverState.set_is_capturing(true);
            state.serverState.set_is_paused(false);
        }
        if (accepted && rq->mode() == pb::LIVE) {
            // Numbers this live start. Its spin-up pushes carry the number, and a later live start
            // makes it out of date.
            liveStart = ++state.liveStarts;
            spinUpDelay = state.spinUpDelay;
            for (const auto& sensor : state.sensorLocation.sensor()) {
                // PTZ cameras are left out: they get no spin-up message.
                if (sensor.sensor_type() != "PTZCamera") {
                    lidars.emplace_back(sensor.name(), sensor.host());
                }
            }
        }
    }
    rs->set_result(accepted);
    if (accepted) {
        core_.pushCurrentState();
    }
    // Comes after the state push, so the start is announced before any spin-up is scheduled, even
    // with a delay of zero.
    for (const auto& lidar : lidars) {
        pushSpunUp(lidar.first, lidar.second, liveStart, spinUpDelay);
    }
    return St::OK;
}

// The message is built now but its condition is checked later. For example, live start 1 is
// stopped and live start 2 follows within the delay: the push of start 1 finds liveStarts at 2 and
// is dropped, while that of start 2 still counts.
void SimService::pushSpunUp(const std::string& name, const std::string& host,
                            std::uint64_t liveStart, std::chrono::milliseconds delay)
{
    pb::PubSubResponse response;
    response.set_topic(pb::SERVER_MESSAGE);
    auto* message = response.mutable_server_message();
    message->mutable_state_msg()->set_state(pb::StateMessage::SENSOR_SPUN_UP);
    message->mutable_state_msg()->set_sensor_ip(host);
    message->set_level(pb::INFO_LEVEL);
    message->set_content("Sensor " + name + " (" + host + ") spun up");
    // A lidar stopped again before it came up reports nothing.
    SimServer::Core& core = core_;
    // The condition locks stateMutex itself, so it must not be run by a thread that already holds
    // that mutex. It captures the core and not the service, and the core must still exist when it
    // runs.
    core_.delayedPushes.schedule(delay, response, [&core, liveStart] {
        std::lock_guard<std::mutex> lock(core.stateMutex);
        const auto& state = core.state;
        return state.liveStarts == liveStart && state.serverState.is_capturing() &&
               state.serverState.mode() == pb::LIVE;
    });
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
        // The list is filled in even when a false result is injected; the result field alone tells
        // the difference.
        case pb::GET_BREC_LIST:
            for (const auto& name : state.recordings) {
                rs->add_brec_list(name);
            }
            break;
        case pb::SET_BREC:
            // The name must be in the list. Choosing a recording changes neither the mode nor the
            // flags, so it does not start playing by itself.
            result = result && std::find(state.recordings.begin(), state.recordings.end(),
                                         rq->brec_name()) != state.recordings.end();
            if (result) {
                state.serverState.set_brec_name(rq->brec_name());
                stateChanged = true;
            }
            break;
        case pb::PAUSE:
        // Both commands set the same flag: PAUSE stores true and RESUME stores false.
        case pb::RESUME:
            if (result) {
                state.serverState.set_is_paused(rq->cmd() == pb::PAUSE);
                stateChanged = true;
            }
            break;
        case pb::REPLAY:
            // In LIVE mode this only lifts a pause. In PLAYBACK mode with a recording chosen it
            // also sets capturing, so after StopPlay a REPLAY turns is_capturing from false back
            // to true.
            if (result) {
                state.serverState.set_is_paused(false);
                // From the start, also a recording played to its end (which
                // the server still holds): it plays again.
                if (state.serverState.mode() == pb::PLAYBACK &&
                    !state.serverState.brec_name().empty())
                    state.serverState.set_is_capturing(true);
                stateChanged = true;
            }
            break;
        default: break;
        }
    }
    rs->set_result(result);
    // Listing recordings and refused commands change nothing and so push nothing.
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
    // The loop runs over the stored states, so the reply keeps their order. An address listed
    // twice yields its sensor once, and an unknown address adds nothing and is no error.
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

} // namespace sim
} // namespace tavrix
} // namespace korvanta
