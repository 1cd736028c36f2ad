#pragma once

#include <string>

namespace korvanta {
namespace json {

// Keys and defaults of a camera's home position.
extern const std::string home_pan_name;
extern const double home_pan_default;
extern const std::string home_tilt_name;
extern const double home_tilt_default;
extern const std::string home_zoom_name;
extern const double home_zoom_default;

// The vocabulary of a camera's control loop, shared with the programs that
// drive cameras. This library neither seeds nor reads these keys.
extern const std::string control_loop_rate_hz_name;
extern const double control_loop_rate_hz_default;
extern const std::string commanded_pan_name;
extern const double commanded_pan_default;
extern const std::string commanded_tilt_name;
extern const double commanded_tilt_default;
extern const std::string pan_min_mapped_name;
extern const double pan_min_mapped_default;
extern const std::string pan_max_mapped_name;
extern const double pan_max_mapped_default;
extern const std::string tilt_min_mapped_name;
extern const double tilt_min_mapped_default;
extern const std::string tilt_max_mapped_name;
extern const double tilt_max_mapped_default;
extern const std::string pan_min_name;
extern const double pan_min_default;
extern const std::string pan_max_name;
extern const double pan_max_default;
extern const std::string tilt_min_name;
extern const double tilt_min_default;
extern const std::string tilt_max_name;
extern const double tilt_max_default;
extern const std::string zoom_min_name;
extern const double zoom_min_default;
extern const std::string zoom_max_name;
extern const double zoom_max_default;
extern const std::string use_position_control_name;
extern const bool use_position_control_default;
extern const bool first_commanded_position_default;
extern const double pan_gain_default;
extern const double tilt_gain_default;
extern const double zoom_gain_default;
/// The highest zoom value a camera is commanded to; equals zoom_max_default.
extern const double MAX_ZOOM;

} // namespace json
} // namespace korvanta
