/*
 * Stores a camera's settings in a map of variants and moves them between typed accessors, property
 * trees and JSON text. Text keys share setText, getText and copyText, while the protocol type, the
 * rotation flag, the zone and the pose have their own code because they hold other kinds. The tree
 * readers convert a child first and then call the matching setter, so a failed conversion leaves
 * the stored value alone. Saving walks the map and lets ConfigOutput write each value by its kind.
 */
#include "camera_ptz/JsonCameraConfig.h"

#include <boost/property_tree/ptree.hpp>

#include "CameraJsonReaders.h"
#include "StreamFormatGuard.h"
#include "camera_ptz/ConfigOutput.h"

namespace korvanta {
namespace json {

JsonCameraConfig::JsonCameraConfig(bool withDefaults)
{
    if (!withDefaults) {
        return;
    }
    // Seeding goes through the setters, so each key gets the variant kind its getter later asks
    // for.
    name(name_default);
    type(type_default);
    camera_model(camera_model_default);
    video_url(video_url_default);
    activation_url(activation_url_default);
    user_name(user_name_default);
    password(password_default);
    ip(ip_default);
    counter_clockwise_rotation(counter_clockwise_rotation_default);
    new_ip(new_ip_default);
    fov(fov_default());
    pose(pose_default);
    custom(custom_default);
}

// For a new key, operator[] first inserts the variant's default, the bool false; the assignment
// then switches it to text. An existing value is replaced whatever its kind was.
void JsonCameraConfig::setText(const std::string& key, const std::string& value)
{
    (*this)[key] = value;
}

std::string JsonCameraConfig::getText(const std::string& key) const
{
    // Looking up with find keeps the getter const and adds no entry. An absent key and a stored
    // empty text give the same result; has tells them apart.
    const auto it = find(key);
    return it == end() ? std::string() : boost::get<std::string>(it->second);
}

bool JsonCameraConfig::has(const std::string& key) const { return find(key) != end(); }

void JsonCameraConfig::copyText(const Tree& tree, const std::string& key)
{
    const auto child = tree.find(key);
    if (child != tree.not_found()) {
        // data() is the child's own text. An object or array has none, so such a child is stored
        // as empty text, and a JSON null arrives as the text "null".
        setText(key, child->second.data());
    }
}

void JsonCameraConfig::name(const std::string& value) { setText(name_name, value); }
std::string JsonCameraConfig::name() const { return getText(name_name); }

void JsonCameraConfig::type(ptz_camera::CameraType value) { (*this)[type_name] = std::move(value); }

ptz_camera::CameraType JsonCameraConfig::type() const
{
    const auto it = find(type_name);
    // An absent type gives the same result as empty text does in cameraApiTypeFromString.
    return it == end() ? ptz_camera::CameraType(ptz_camera::CameraType::ONVIF())
                       : boost::get<ptz_camera::CameraType>(it->second);
}

void JsonCameraConfig::camera_model(const std::string& value) { setText(camera_model_name, value); }
std::string JsonCameraConfig::camera_model() const { return getText(camera_model_name); }
void JsonCameraConfig::video_url(const std::string& value) { setText(video_url_name, value); }
std::string JsonCameraConfig::video_url() const { return getText(video_url_name); }
void JsonCameraConfig::activation_url(const std::string& value)
{
    setText(activation_url_name, value);
}
std::string JsonCameraConfig::activation_url() const { return getText(activation_url_name); }
void JsonCameraConfig::user_name(const std::string& value) { setText(user_name_name, value); }
std::string JsonCameraConfig::user_name() const { return getText(user_name_name); }
void JsonCameraConfig::password(const std::string& value) { setText(password_name, value); }
std::string JsonCameraConfig::password() const { return getText(password_name); }
void JsonCameraConfig::ip(const std::string& value) { setText(ip_name, value); }
std::string JsonCameraConfig::ip() const { return getText(ip_name); }

void JsonCameraConfig::counter_clockwise_rotation(bool value)
{
    (*this)[counter_clockwise_rotation_name] = value;
}

bool JsonCameraConfig::counter_clockwise_rotation() const
{
    const auto it = find(counter_clockwise_rotation_name);
    // An absent key and a stored false look alike here; is_counter_clockwise_rotation() tells them
    // apart.
    return it == end() ? false : boost::get<bool>(it->second);
}

void JsonCameraConfig::new_ip(const std::string& value) { setText(new_ip_name, value); }
std::string JsonCameraConfig::new_ip() const { return getText(new_ip_name); }

// Reads the tree without touching any configuration. An absent child and an empty one both give
// empty text, so is_new_ip(tree) is needed to tell them apart.
std::string JsonCameraConfig::new_ip(const Tree& tree)
{
    const auto child = tree.find(new_ip_name);
    return child == tree.not_found() ? std::string() : child->second.data();
}

void JsonCameraConfig::fov(const ZonePtr& value) { (*this)[fov_name] = value; }

JsonCameraConfig::ZonePtr JsonCameraConfig::fov() const
{
    const auto it = find(fov_name);
    // A null result has two causes: the key is absent, or a null pointer was stored, as if_fov
    // does for an unknown shape. Callers must check the pointer even when is_fov() is true.
    return it == end() ? ZonePtr() : boost::get<ZonePtr>(it->second);
}

void JsonCameraConfig::pose(const Pose& value) { (*this)[pose_name] = value; }

Pose JsonCameraConfig::pose() const
{
    const auto it = find(pose_name);
    return it == end() ? Pose() : boost::get<Pose>(it->second);
}

void JsonCameraConfig::custom(const std::string& value) { setText(custom_name, value); }
std::string JsonCameraConfig::custom() const { return getText(custom_name); }

// Throughout this group the member form asks the map and the static form counts the tree's
// children. Both test presence only, so an entry or child with empty text counts as present.
bool JsonCameraConfig::is_name() const { return has(name_name); }
bool JsonCameraConfig::is_name(const Tree& tree) { return tree.count(name_name) > 0; }
bool JsonCameraConfig::is_type() const { return has(type_name); }
bool JsonCameraConfig::is_type(const Tree& tree) { return tree.count(type_name) > 0; }
bool JsonCameraConfig::is_camera_model() const { return has(camera_model_name); }
bool JsonCameraConfig::is_camera_model(const Tree& tree)
{
    return tree.count(camera_model_name) > 0;
}
bool JsonCameraConfig::is_video_url() const { return has(video_url_name); }
bool JsonCameraConfig::is_video_url(const Tree& tree) { return tree.count(video_url_name) > 0; }
bool JsonCameraConfig::is_activation_url() const { return has(activation_url_name); }
bool JsonCameraConfig::is_activation_url(const Tree& tree)
{
    return tree.count(activation_url_name) > 0;
}
bool JsonCameraConfig::is_user_name() const { return has(user_name_name); }
bool JsonCameraConfig::is_user_name(const Tree& tree) { return tree.count(user_name_name) > 0; }
bool JsonCameraConfig::is_password() const { return has(password_name); }
bool JsonCameraConfig::is_password(const Tree& tree) { return tree.count(password_name) > 0; }
bool JsonCameraConfig::is_ip() const { return has(ip_name); }
bool JsonCameraConfig::is_ip(const Tree& tree) { return tree.count(ip_name) > 0; }
bool JsonCameraConfig::is_counter_clockwise_rotation() const
{
    return has(counter_clockwise_rotation_name);
}
bool JsonCameraConfig::is_counter_clockwise_rotation(const Tree& tree)
{
    return tree.count(counter_clockwise_rotation_name) > 0;
}
bool JsonCameraConfig::is_new_ip() const { return has(new_ip_name); }
bool JsonCameraConfig::is_new_ip(const Tree& tree) { return tree.count(new_ip_name) > 0; }
bool JsonCameraConfig::is_fov() const { return has(fov_name); }
bool JsonCameraConfig::is_fov(const Tree& tree) { return tree.count(fov_name) > 0; }
bool JsonCameraConfig::is_pose() const { return has(pose_name); }
bool JsonCameraConfig::is_pose(const Tree& tree) { return tree.count(pose_name) > 0; }
bool JsonCameraConfig::is_custom() const { return has(custom_name); }
bool JsonCameraConfig::is_custom(const Tree& tree) { return tree.count(custom_name) > 0; }
// There is only a tree form, because the control data lives in JsonControlInterfaceData and not as
// an entry of this map.
bool JsonCameraConfig::is_control(const Tree& tree) { return tree.count(CONTROL_TAG) > 0; }

void JsonCameraConfig::if_name(const Tree& tree) { copyText(tree, name_name); }

void JsonCameraConfig::if_type(const Tree& tree)
{
    const auto child = tree.find(type_name);
    if (child != tree.not_found()) {
        // The name is normalised on the way in, so "onvif" is stored as "ONVIF", while an unknown
        // protocol name is kept and raises no error.
        type(ptz_camera::cameraApiTypeFromString(child->second.data()));
    }
}

void JsonCameraConfig::if_camera_model(const Tree& tree) { copyText(tree, camera_model_name); }
void JsonCameraConfig::if_video_url(const Tree& tree) { copyText(tree, video_url_name); }
void JsonCameraConfig::if_activation_url(const Tree& tree) { copyText(tree, activation_url_name); }
void JsonCameraConfig::if_user_name(const Tree& tree) { copyText(tree, user_name_name); }
void JsonCameraConfig::if_password(const Tree& tree) { copyText(tree, password_name); }
void JsonCameraConfig::if_ip(const Tree& tree) { copyText(tree, ip_name); }

void JsonCameraConfig::if_counter_clockwise_rotation(const Tree& tree)
{
    const auto child = tree.find(counter_clockwise_rotation_name);
    if (child != tree.not_found()) {
        // The conversion runs before the setter, so unreadable text throws while the old flag is
        // still in place.
        counter_clockwise_rotation(child->second.get_value<bool>());
    }
}

void JsonCameraConfig::if_new_ip(const Tree& tree) { copyText(tree, new_ip_name); }

void JsonCameraConfig::if_pose(const Tree& tree)
{
    const auto child = tree.find(pose_name);
    if (child != tree.not_found()) {
        // readPose finishes before the setter is called, so the old pose is never mixed with a
        // partly read one.
        pose(readPose(child->second));
    }
}

void JsonCameraConfig::if_fov(const Tree& tree)
{
    const auto child = tree.find(fov_name);
    if (child != tree.not_found()) {
        // The zone takes the name held at this moment, so if_name has to run first when the same
        // tree also brings a new name. With "A" stored and "B" still unread in the tree, the zone
        // would be called "A", and a later name change does not rename it. Without a name the zone
        // gets empty text.
        fov(readFieldOfView(name(), child->second));
    }
}

void JsonCameraConfig::if_custom(const Tree& tree) { copyText(tree, custom_name); }

// The caller must write the closing brace. An empty configuration writes only the opening part, so
// a caller adding a member needs a comma only if there were entries.
void JsonCameraConfig::save(std::ostream& out) const
{
    const StreamFormatGuard format(out);
    out << '"' << CONFIG_TAG << "\":{";
    ConfigOutput writeValue(out);
    bool first = true;
    for (const auto& entry : *this) {
        // The comma goes in front of each entry but the first, so no comma trails the last one.
        if (!first) {
            out << ',';
        }
        first = false;
        out << '"' << entry.first << "\":";
        // A null zone is written as {}, which if_fov reads back as a null pointer, so the key
        // survives a save and a load.
        boost::apply_visitor(writeValue, entry.second);
    }
}

} // namespace json
} // namespace korvanta
