/*
 * Holds the key names and default values of the control data. The seeding constructor uses only
 * the three home defaults, so a seeded object has three entries and the other keys are absent
 * until someone stores them. The pan and tilt ranges below are symmetric about 0.0, which is also
 * the home and commanded default, while zoom starts at the lower end of its range.
 */
#include "camera_ptz/JsonControlKeys.h"

namespace korvanta {
namespace json {

const std::string home_pan_name = "home_pan";
const double home_pan_default = 0.0;
const std::string home_tilt_name = "home_tilt";
const double home_tilt_default = 0.0;
const std::string home_zoom_name = "home_zoom";
const double home_zoom_default = 0.0;

const std::string control_loop_rate_hz_name = "control_loop_rate_hz";
const double control_loop_rate_hz_default = 5.0;
const std::string commanded_pan_name = "commanded_pan";
const double commanded_pan_default = 0.0;
const std::string commanded_tilt_name = "commanded_tilt";
const double commanded_tilt_default = 0.0;
const std::string pan_min_mapped_name = "pan_min_mapped";
const double pan_min_mapped_default = -1.0;
const std::string pan_max_mapped_name = "pan_max_mapped";
const double pan_max_mapped_default = 1.0;
const std::string tilt_min_mapped_name = "tilt_min_mapped";
const double tilt_min_mapped_default = -1.0;
const std::string tilt_max_mapped_name = "tilt_max_mapped";
const double tilt_max_mapped_default = 1.0;
const std::string pan_min_name = "pan_min";
const double pan_min_default = -180.0;
const std::string pan_max_name = "pan_max";
const double pan_max_default = 180.0;
const std::string tilt_min_name = "tilt_min";
const double tilt_min_default = -90.0;
const std::string tilt_max_name = "tilt_max";
const double tilt_max_default = 90.0;
const std::string zoom_min_name = "zoom_min";
const double zoom_min_default = 0.0;
const std::string zoom_max_name = "zoom_max";
// The same number as MAX_ZOOM but a separate literal, so a change to one does not reach the other.
// With four digits it survives the writer's six-digit rounding unchanged.
const double zoom_max_default = 9999.0;
const std::string use_position_control_name = "use_position_control";
const bool use_position_control_default = false;
// This flag and the gains after it have a default but no key name, so they cannot be looked up by
// a shared name constant.
const bool first_commanded_position_default = true;
const double pan_gain_default = 1.0;
const double tilt_gain_default = 1.0;
const double zoom_gain_default = 1.0;
const double MAX_ZOOM = 9999.0;

} // namespace json
} // namespace korvanta
