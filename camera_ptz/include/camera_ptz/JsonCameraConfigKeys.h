#pragma once

#include <memory>
#include <string>

#include <core/Pose.h>

#include "camera_ptz/CameraType.h"

namespace korvanta {
namespace filter {
namespace detection {
class Zone;
} // namespace detection
} // namespace filter

namespace json {

// Keys of a camera configuration (`*_name`) and the values a configuration
// built with defaults starts from (`*_default`). The getters do not fall back
// to these defaults: they are what a new camera is seeded with.
extern const std::string name_name;
extern const std::string name_default;
extern const std::string type_name;
extern const ptz_camera::CameraType type_default;
extern const std::string camera_model_name;
extern const std::string camera_model_default;
extern const std::string video_url_name;
extern const std::string video_url_default;
extern const std::string activation_url_name;
extern const std::string activation_url_default;
extern const std::string user_name_name;
extern const std::string user_name_default;
// The camera's factory credential, kept as an interface constant: commands
// are built from configurations seeded with it.
extern const std::string password_name;
extern const std::string password_default;
extern const std::string ip_name;
extern const std::string ip_default;
extern const std::string counter_clockwise_rotation_name;
extern const bool counter_clockwise_rotation_default;
extern const std::string new_ip_name;
extern const std::string new_ip_default;
extern const std::string fov_name;
extern const std::string pose_name;
extern const Pose pose_default;
extern const std::string custom_name;
extern const std::string custom_default;

// Members of the pose's JSON object.
extern const std::string position_name;
extern const std::string ypr_name;

// The member a camera is written under, and the one the readers look for.
extern const std::string CONFIG_TAG;
extern const std::string PTZ_CAMERA_TAG;
// The member the control data is written under, inside the camera's object.
extern const std::string CONTROL_TAG;

// The default field of view: a rectangle with both corners at
// (begin, begin) and (end, end), turned by the rotation in degrees.
extern const double fov_default_rectangle_rotation;
extern const double fov_default_rectangle_begin;
extern const double fov_default_rectangle_end;

/// A new default field of view on every call, so that configurations never
/// share their default rectangle: the rectangle "ptz_camera_rect" with both
/// corners at the origin.
std::shared_ptr<filter::detection::Zone> fov_default();

} // namespace json
} // namespace korvanta
