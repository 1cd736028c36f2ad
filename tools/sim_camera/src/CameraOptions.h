#pragma once

#include <string>

namespace korvanta::sim_camera {

enum class Pattern { Bars, Red };

// What the camera serves, from its command line.
struct CameraOptions
{
    std::string address = "127.0.0.1";
    int port = 0; // 0: a free port, printed when listening
    std::string path = "/ptz";
    std::string user;
    std::string password;
    Pattern pattern = Pattern::Bars;
    int width = 640;
    int height = 360;
    int fps = 25;
    int lifeSeconds = 0; // 0: until a signal
};

// Reads the command line into options. False with a message in error when an
// option is unknown, malformed or out of range, or when the address is not a
// loopback address: the camera is a test peer and never serves a network.
// --help prints the options and ends the process, as GLib does.
bool parseCameraOptions(int argc, char* argv[], CameraOptions& options, std::string& error);

// The GStreamer launch description of the served stream.
std::string launchDescription(const CameraOptions& options);

// "rtsp://ADDRESS:PORT/PATH", an IPv6 address in brackets; no credentials.
std::string streamUrl(const CameraOptions& options, int port);

} // namespace korvanta::sim_camera
