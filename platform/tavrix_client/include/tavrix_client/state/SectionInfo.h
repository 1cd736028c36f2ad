#pragma once

#include <string>

namespace korvanta {
namespace tavrix {
namespace grpc_client {
namespace state {

/// A record of one section of the server's settings, by section number
/// (the SettingsSection values: 0 sensor location, 1 publisher).
template <int Section>
struct SectionInfo;

/// One sensor of the sensor-location section.
template <>
struct SectionInfo<0>
{
    struct Vector3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    /// Unit quaternion; a yaw-pitch-roll orientation from the server is
    /// converted to it, a sensor without orientation has the identity.
    struct Quaternion
    {
        float w = 1.0f;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    struct Transform
    {
        std::string fromName; ///< start frame, e.g. "world"
        std::string toName;
        Quaternion quaternion;
    };

    std::string name;
    std::string host;
    Vector3 position;
    Transform transform;
    std::string sensorType; ///< e.g. "Lidar" or "PTZCamera"
};

/// One publisher of the publisher section. The format travels as text:
/// "none", "protobuf", "xml", "json" or "ndjson".
template <>
struct SectionInfo<1>
{
    std::string name;
    std::string format;
    int port = 0;
    bool addDataSize = false;
    bool networkByteOrder = false;
};

} // namespace state
} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
