#pragma once

#include "grpc_client/PointCameraStruct.h"
#include "grpc_client/SetCameraFollowObjectStruct.h"

#include <array>
#include <sstream>
#include <string>

namespace korvanta {
namespace json {

struct JsonClientCameraConfig;

/// Builds the PTZ camera commands. Each method returns one command text
/// {"group": "PTZCamera", "command": {"id": ..., "params": {...}}} with every
/// text escaped. Angles are in degrees, positions in metres. Stateless: an
/// instance may build any number of commands, from any thread.
class CommandInterfaceClientPtz
{
public:
    /// params: the camera as JsonClientCameraConfig::save writes it ("PTZCamera").
    std::stringstream to_json_addCamera(const JsonClientCameraConfig& camera) const;
    std::stringstream to_json_editCamera(const JsonClientCameraConfig& camera) const;
    /// params: "ip".
    std::stringstream to_json_removeCamera(const std::string& ip) const;
    std::stringstream to_json_getCameras() const;
    std::stringstream to_json_getCameraModels() const;
    /// params: "ip", "x", "y", "z", "zoom".
    std::stringstream to_json_PointCamera(const ptz_camera::PointCameraStruct& point) const;
    /// params: "ip", "pan", "tilt", "zoom" (ptz in that order).
    std::stringstream to_json_absoluteMoveCamera(const std::string& ip,
                                                 const std::array<double, 3>& ptz) const;
    std::stringstream to_json_relativeMoveCamera(const std::string& ip,
                                                 const std::array<double, 3>& ptz) const;
    std::stringstream to_json_gotoCameraHomePos(const std::string& ip) const;
    std::stringstream to_json_setCameraHomePos(const std::string& ip) const;
    /// params: "ip", "trackId" (exact unsigned 64-bit), "follow".
    std::stringstream
    to_json_SetCameraFollowObject(const ptz_camera::SetCameraFollowObjectStruct& request) const;
    std::stringstream to_json_getCameraFollowObject(const std::string& ip) const;
    std::stringstream to_json_getPTZControlEnabled() const;
    /// params: "enabled".
    std::stringstream to_json_setPTZControlEnabled(bool enabled) const;
    /// params: "ip", "position" [x, y, z], "orientation" [yaw, pitch, roll].
    std::stringstream to_json_addCameraCalibration(const std::string& ip,
                                                   const std::array<double, 3>& position,
                                                   const std::array<double, 3>& orientation) const;
};

} // namespace json
} // namespace korvanta
