#pragma once

// The camera models of the "ptz" site, as the simulated server answers
// "getCameraModels": a parent that sets the camera API, the activation
// address and defaults, a child that overrides them in part, and a beta
// model that differs from the child only in its zoom range. A client keeps
// the answer in its camera model cache file, so a test can hand a client
// the site's models before it connects.

#include "sim_server/SimPtzSite.h"

#include <cstdint>
#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {
namespace ptz_site {

// "rtsp://%ip:<port><path>".
inline std::string streamTemplate(std::uint16_t rtspPort, const char* path)
{
    return "rtsp://%ip:" + std::to_string(rtspPort) + path;
}

// Plain string literals: moc, which reads this header with the tests that
// include it, takes the braces of raw strings for code.
inline std::string cameraModelsReply(std::uint16_t rtspPort)
{
    const std::string stream = streamTemplate(rtspPort, STREAM_PATH);
    return std::string("{\"reply\":\"OK\",\"result\":{\"") + PARENT_MODEL +
           "\":{\"type\":\"ONVIF\",\"activation_url\":\"http://%ip/onvif/activate\","
           "\"video_stream_url\":\"" +
           streamTemplate(rtspPort, "/main") +
           "\",\"focus_mode\":\"auto\",\"max_speed\":40,\"auto_flip\":false,"
           "\"zoom_range\":[1,10]},\"" +
           CHILD_MODEL + "\":{\"video_stream_url\":\"" + stream +
           "\",\"focus_mode\":\"manual\",\"max_speed\":60,\"zoom_range\":[1,20]},\"" + BETA_MODEL +
           "\":{\"beta\":true,\"video_stream_url\":\"" + stream + "\",\"zoom_range\":[1,40]}}}";
}

} // namespace ptz_site
} // namespace sim
} // namespace tavrix
} // namespace korvanta
