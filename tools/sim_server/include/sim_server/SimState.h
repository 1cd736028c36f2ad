#pragma once

#include "sensor_state_list.pb.h"
#include "tavrix_server_modes.pb.h"
#include "tavrix_service.pb.h"
#include "zone_3d.pb.h"
#include "zone_requests.pb.h"

#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {

/// A file received through PutFile.
struct SimUpload
{
    protobuf::FileType type = protobuf::GENERAL_FILE;
    std::string name;
    std::string data;
};

/// One JSON command as the router received it.
struct SimJsonCommand
{
    std::string group; ///< "group", empty when absent
    std::string id;    ///< "command"."id", empty when absent
    std::string text;  ///< the whole command text, unchanged
    std::chrono::steady_clock::time_point arrival;
};

/// One counter line as the server keeps it: the polyline and the user's
/// arrow across segment segmentIndex (from point0 to point1 when forward).
struct SimCounterLine
{
    std::string name;
    std::vector<std::pair<double, double>> points;
    std::pair<double, double> point0;
    std::pair<double, double> point1;
    unsigned segmentIndex = 0;
    bool forward = true;
    bool enabled = true;
};

/// One rule as the server keeps it; its name is unique among all rules.
/// trackStart and trackStop are the command's numbers (0 for none);
/// timeConstraint is the window as the command carried it (absent: empty).
struct SimRule
{
    std::string type;
    std::string name;
    std::string source;
    std::string zoneId;
    int order = 0;
    bool enabled = true;
    int trackType = 0;
    int trackStart = 0;
    int trackStop = 0;
    std::vector<std::string> entryUrls;
    std::vector<std::string> exitUrls;
    boost::property_tree::ptree timeConstraint;
};

/// One simulated PTZ camera: its configuration as the camera list carries it
/// (the members of its "PTZCamera" object) and where it points (degrees; zoom
/// from 0 to 1).
struct SimPtzCamera
{
    std::string ip;
    boost::property_tree::ptree config;
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 0.0;
    double homePan = 0.0;
    double homeTilt = 0.0;
    double homeZoom = 0.0;
};
/// A scenario lidar that needs credentials of its own: the server reports
/// its authentication failure while its vault lacks this user and password.
struct SimLidarCredential
{
    std::string host;
    std::string user;
    std::string password;
};

/// Reads "HOST:USER:PASSWORD" (an IPv6 host in brackets); the password may
/// hold colons. Empty when a field is missing.
std::optional<SimLidarCredential> parseLidarCredential(const std::string& text);

/// Everything the simulated server answers from. Tests change it through
/// SimServer::update and read it through SimServer::snapshot; the service
/// changes it when a request asks for a change.
struct SimState
{
    protobuf::ServerState serverState;
    /// A live start spins the lidars of sensorLocation up: spinUpDelay after
    /// the start each one is reported by a SENSOR_SPUN_UP server message, in
    /// the list's order, unless live has stopped or started again meanwhile.
    /// liveStarts counts the live starts, so that a report belongs to one.
    std::chrono::milliseconds spinUpDelay{1000};
    std::uint64_t liveStarts = 0;
    /// Zones by class (EVENT, EXCLUSION, INCLUSION), in insertion order.
    std::map<int, std::vector<protobuf::QZone3D>> zones;
    /// Enabled flag of each zone class.
    std::map<int, bool> zonesEnabled{{0, true}, {1, true}, {2, true}};
    bool zonesLogToFile = false;
    bool violationRecording = false;
    bool rulesEnabled = true;
    /// The PTZ feature of the server (GetPTZEnabled).
    bool ptzEnabled = false;
    /// The server's own control of its cameras, which an operator turns off
    /// while configuring them (getPTZControlEnabled, setPTZControlEnabled).
    /// It leaves the feature on.
    bool ptzControlEnabled = true;
    /// Violation actions by zone uuid, then trigger state.
    std::map<std::string, std::map<int, std::vector<int>>> violationActions;
    bool recording = false;
    protobuf::RecordingParams recordingParams;
    std::vector<std::string> recordings;
    /// The settings tree; the wire carries it under the key "Settings".
    boost::property_tree::ptree settings;
    protobuf::SettingsSectionResponse::Publishers publishers;
    protobuf::SettingsSectionResponse::SensorLocation sensorLocation;
    std::vector<std::string> templates;
    std::vector<protobuf::SensorState> sensorStates;
    /// Files served by GetFile, keyed by type and the exact requested name.
    std::map<std::pair<int, std::string>, std::string> files;
    std::size_t chunkSize = 64 * 1024;
    /// The last AddSettings request that carried a location, and the files
    /// received by PutFile since.
    protobuf::AddSettingsRequest lastAddSettings;
    std::vector<SimUpload> uploads;
    /// SendJsonText routes by the command's "command"."id": a reply listed
    /// here (an empty text included) wins, then the id's default reply of the
    /// command catalogue; an id the catalogue lacks gets jsonDefaultReply.
    /// Per-id failures and delays: SimServer::setJsonFault.
    std::map<std::string, std::string> jsonReplies;
    std::string jsonDefaultReply = "{}";
    /// Every JSON command routed, in arrival order.
    std::vector<SimJsonCommand> jsonCommands;
    int serverCount = 0;
    /// Counter lines in insertion order, answered by the COUNTERLINE JSON
    /// commands (a reply set in jsonReplies still wins), and the switch of
    /// them all.
    std::vector<SimCounterLine> counterLines;
    bool counterLinesEnabled = true;
    /// Rules in insertion order, answered by the rule JSON commands, and the
    /// PTZ time switching and object stitching parameters (a reply set in
    /// jsonReplies still wins).
    std::vector<SimRule> rules;
    bool ptzTimeSwitching = false;
    std::uint64_t timingBufferSize = 1;
    int timingInterval = 10;
    double stitchingDistance = 7.0;
    std::uint64_t stitchingDeadTime = 300;
    bool stitchingAddDeadObjects = false;
    std::uint64_t stitchingClassType = 0;
    /// When set, the PTZ camera commands work on ptzCameras (the camera
    /// list, additions, edits, calibrations and moves); otherwise they get
    /// the default replies. A move's new position is pushed as the camera's
    /// sensor state cameraDelay after the reply.
    bool ptzSimulated = false;
    std::vector<SimPtzCamera> ptzCameras;
    std::chrono::milliseconds cameraDelay{200};
    /// Lidars that need credentials (see SimLidarCredential). The JSON
    /// commands of the group "LidarSecureVaultManager" go to the vault
    /// library's credential service (a reply set in jsonReplies still wins).
    std::vector<SimLidarCredential> lidarCredentials;
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
