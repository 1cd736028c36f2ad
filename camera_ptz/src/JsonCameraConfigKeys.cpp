/*
 * Holds the member names of a camera's JSON form and the values a seeded configuration starts
 * with. Readers and writers share the names, so changing one also changes which stored texts can
 * still be read. The defaults are constants, except the field of view, which a function builds
 * anew on request.
 */
#include "camera_ptz/JsonCameraConfigKeys.h"

#include <vector>

#include <zone_detector/Rectangle.h>

namespace korvanta {
namespace json {

// Every text default is a std::string: a character literal stored into a
// configuration value would turn into its bool alternative.
const std::string name_name = "name";
const std::string name_default = "ptz_camera";
const std::string type_name = "type";
// Kept as a CameraType because the configuration value has a separate alternative for it; a plain
// string stored here would make the type getter throw.
const ptz_camera::CameraType type_default{"ONVIF"};
const std::string camera_model_name = "camera_model";
const std::string camera_model_default = "Unknown";
const std::string video_url_name = "video_url";
const std::string video_url_default = "";
const std::string activation_url_name = "activation_url";
const std::string activation_url_default = "";
const std::string user_name_name = "user_name";
const std::string user_name_default = "user";
const std::string password_name = "password";
const std::string password_default = "tulqemix";
const std::string ip_name = "ip";
const std::string ip_default = "127.0.0.1";
const std::string counter_clockwise_rotation_name = "counter_clockwise_rotation";
const bool counter_clockwise_rotation_default = true;
const std::string new_ip_name = "new_ip";
const std::string new_ip_default = "127.0.0.1";
const std::string fov_name = "FieldOfView";
const std::string pose_name = "pose";
const Pose pose_default;
const std::string custom_name = "custom";
const std::string custom_default = "";

const std::string position_name = "position";
const std::string ypr_name = "ypr";

const std::string CONFIG_TAG = "PTZCamera";
// The list reader looks up each element's body under this name, so it has to match the member name
// the configuration writes.
const std::string PTZ_CAMERA_TAG = "PTZCamera";
const std::string CONTROL_TAG = "control";

const double fov_default_rectangle_rotation = 0.0;
const double fov_default_rectangle_begin = 0.0;
const double fov_default_rectangle_end = 0.0;

// Each call makes a new zone. Configurations hold the zone by pointer and their copies share it,
// so a single constant would tie unrelated cameras together. Both corners are (0, 0), which gives
// a rectangle without extent.
std::shared_ptr<filter::detection::Zone> fov_default()
{
    using filter::detection::Point;
    const std::vector<Point> corners{
        Point(fov_default_rectangle_begin, fov_default_rectangle_begin),
        Point(fov_default_rectangle_end, fov_default_rectangle_end)};
    return std::make_shared<filter::detection::Rectangle>("ptz_camera_rect", corners,
                                                          fov_default_rectangle_rotation);
}

} // namespace json
} // namespace korvanta
