#pragma once

// The PTZ cameras of the simulated server's "ptz" scenario, which plays the
// "view" site (SimViewSite.h) with these two cameras in place of its own.
// The cameras stand at loopback addresses, so every video address the client
// builds for them stays on this machine; the simulated server itself never
// sends anything to them. Plain values only: the command state and the
// tests read this one description.

#include <cstdint>

namespace korvanta {
namespace tavrix {
namespace sim {
namespace ptz_site {

// Where the loopback RTSP peer listens unless told otherwise.
inline constexpr std::uint16_t DEFAULT_RTSP_PORT = 8554;

// The model family: the child inherits from the parent (the text before its
// last space) what it does not set itself; the beta model is marked "beta".
inline constexpr const char* PARENT_MODEL = "SIMCAM";
inline constexpr const char* CHILD_MODEL = "SIMCAM PTZ-20X";
inline constexpr const char* BETA_MODEL = "SIMCAM PTZ-40X";
// The stream path of the model template "rtsp://%ip:<port>/ptz".
inline constexpr const char* STREAM_PATH = "/ptz";

// What the cameras report of themselves: "manufacturer model firmware",
// upper-cased, starts with CHILD_MODEL.
inline constexpr const char* MANUFACTURER = "SimCam";
inline constexpr const char* DEVICE_MODEL = "PTZ-20X";
inline constexpr const char* FIRMWARE = "2.1.7";

inline constexpr const char* USER = "operator";
// Holds "@", ":" and "/", which a video URL must carry percent-encoded.
inline constexpr const char* GATE_PASSWORD = "g@te:pa/ss";
inline constexpr const char* YARD_PASSWORD = "yard2024";

struct Camera
{
    const char* name;
    const char* ip;
    float x, y, z;
    float yaw;
    // The camera's own video URL path; empty: the model's template serves.
    const char* videoPath;
    const char* password;
    // The camera's custom settings, a JSON object text.
    const char* custom;
    bool activated;
};

inline constexpr Camera CAMERAS[] = {
    {"ptz_gate", "127.0.0.21", 0.0f, -13.0f, 4.0f, 1.5707963f, "", GATE_PASSWORD, "", true},
    {"ptz_yard", "127.0.0.22", 0.0f, 16.0f, 4.0f, -1.5707963f, "/yard", YARD_PASSWORD,
     R"({"reverse_rel_pan": true})", false},
};

} // namespace ptz_site
} // namespace sim
} // namespace tavrix
} // namespace korvanta
