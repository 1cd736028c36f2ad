#pragma once

#include "sim_server/SimState.h"

#include <string>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The answer of a PTZ camera command: the reply text and the camera states
/// to push once the camera delay has passed (after the state lock is
/// released).
struct SimPtzAnswer
{
    bool handled = false;
    std::string reply;
    std::vector<protobuf::SensorState> pushes;
};

/// Answers getPTZControlEnabled and setPTZControlEnabled from state, and,
/// while state.ptzSimulated is set, getCameras, addCamera, editCamera (a
/// "new_ip" readdresses the camera, its sensor location and its sensor
/// state), removeCamera, addCameraCalibration and
/// the moves relativeMoveCamera, absoluteMoveCamera, gotoCameraHomePos and
/// setCameraHomePos (under the caller's state lock). Pan wraps into
/// [-180, 180), tilt is held in [-90, 90] and zoom in [0, 1]. An unknown
/// address gets {"reply": "FAIL", "error": ...}. Any other id is not handled.
SimPtzAnswer answerPtzCommand(SimState& state, const std::string& id, const std::string& text);

/// The camera's "PTZCamera" object as the camera list carries it.
std::string ptzCameraJson(const SimPtzCamera& camera);

/// The camera's position report: {"ptz_state": {"pan", "tilt", "zoom"}}.
std::string ptzPositionJson(const SimPtzCamera& camera);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
