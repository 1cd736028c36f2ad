/*
 * Writes one camera as a JSON member and reads it back from a property tree or from text.
 * Configuration and control data each write their own part, and this class joins the two into one
 * object. Loading touches only what the tree holds, whereas a calibration record must supply both
 * of its members.
 */
#include "camera_ptz/JsonClientCameraConfig.h"

#include <sstream>

#include <boost/property_tree/ptree.hpp>

#include "CameraJsonReaders.h"

namespace korvanta {
namespace json {

void JsonClientCameraConfig::save(std::ostream& out) const
{
    // The configuration leaves its object open for the control member and the closing brace. An
    // empty one needs no comma: "PTZCamera":{"control":{}}.
    config.save(out);
    if (!config.empty()) {
        out << ',';
    }
    control.save(out);
    out << '}';
}

std::string JsonClientCameraConfig::save() const
{
    std::ostringstream out;
    save(out);
    return out.str();
}

void JsonClientCameraConfig::load(const boost::property_tree::ptree& tree)
{
    // The name has to be read before the field of view, because if_fov names the zone after the
    // camera. If a reader throws, the keys before it keep their new values.
    config.if_name(tree);
    config.if_type(tree);
    config.if_camera_model(tree);
    config.if_video_url(tree);
    config.if_activation_url(tree);
    config.if_user_name(tree);
    config.if_password(tree);
    config.if_ip(tree);
    config.if_counter_clockwise_rotation(tree);
    config.if_new_ip(tree);
    config.if_pose(tree);
    config.if_fov(tree);
    config.if_custom(tree);
    if (JsonCameraConfig::is_control(tree)) {
        const boost::property_tree::ptree& node = tree.get_child(CONTROL_TAG);
        JsonControlInterfaceData loaded;
        // An absent or non-numeric member becomes 0.0, and the finished object replaces all
        // earlier control data.
        loaded.home_pan(node.get_optional<double>(home_pan_name).value_or(0.0));
        loaded.home_tilt(node.get_optional<double>(home_tilt_name).value_or(0.0));
        loaded.home_zoom(node.get_optional<double>(home_zoom_name).value_or(0.0));
        control = std::move(loaded);
    }
}

// Expects the camera's body itself, without a PTZCamera member around it.
void JsonClientCameraConfig::load(const std::string& text) { load(parseJsonText(text)); }

void JsonClientCameraConfig::loadCalibration(const boost::property_tree::ptree& tree)
{
    // Stored before the pose is looked up, so a record without a pose throws with the new IP
    // already in place.
    config.ip(tree.get<std::string>(ip_name));
    config.pose(readPose(tree.get_child(pose_name)));
}

} // namespace json
} // namespace korvanta
