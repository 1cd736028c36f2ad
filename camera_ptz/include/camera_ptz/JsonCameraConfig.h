#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/variant.hpp>

#include <core/Pose.h>

#include "camera_ptz/CameraType.h"
#include "camera_ptz/JsonCameraConfigKeys.h"

namespace korvanta {
namespace filter {
namespace detection {
class Zone;
} // namespace detection
} // namespace filter

namespace json {

/// One value of a camera configuration. The order of the kinds is part of
/// the interface: a default-constructed value is the bool false.
using CameraConfigValue = boost::variant<bool, ptz_camera::CameraType, std::string,
                                         std::shared_ptr<filter::detection::Zone>, Pose, double>;

/// A PTZ camera's configuration as the client and the server exchange it:
/// keyed values, ordered byte-wise by key, so "FieldOfView" comes first.
///
/// The setters and the `if_` readers always store the kind of the key's
/// table entry; a getter throws boost::bad_get only when the map was filled
/// by other means. Getters of absent keys return fixed fallbacks (empty text,
/// false, an empty pointer, the identity pose, the ONVIF type), not the
/// `_default` constants. Copies share the field-of-view zone object.
///
/// No locking: share an instance between threads only for reading.
class JsonCameraConfig : public std::map<std::string, CameraConfigValue>
{
public:
    using Tree = boost::property_tree::ptree;
    using ZonePtr = std::shared_ptr<filter::detection::Zone>;

    /// Empty, or with every key set to its default (a fresh default field
    /// of view each time).
    explicit JsonCameraConfig(bool withDefaults = false);

    void name(const std::string& value);
    std::string name() const;
    void type(ptz_camera::CameraType value);
    ptz_camera::CameraType type() const;
    void camera_model(const std::string& value);
    std::string camera_model() const;
    void video_url(const std::string& value);
    std::string video_url() const;
    void activation_url(const std::string& value);
    std::string activation_url() const;
    void user_name(const std::string& value);
    std::string user_name() const;
    void password(const std::string& value);
    std::string password() const;
    void ip(const std::string& value);
    std::string ip() const;
    void counter_clockwise_rotation(bool value);
    bool counter_clockwise_rotation() const;
    void new_ip(const std::string& value);
    std::string new_ip() const;
    /// The text of the tree's child "new_ip", or empty text.
    static std::string new_ip(const Tree& tree);
    /// Stores the pointer itself: the zone is shared, not copied.
    void fov(const ZonePtr& value);
    ZonePtr fov() const;
    void pose(const Pose& value);
    Pose pose() const;
    void custom(const std::string& value);
    std::string custom() const;

    // Presence of a key in this configuration (member form) or of the child
    // of the same name in a settings tree (static form).
    bool is_name() const;
    static bool is_name(const Tree& tree);
    bool is_type() const;
    static bool is_type(const Tree& tree);
    bool is_camera_model() const;
    static bool is_camera_model(const Tree& tree);
    bool is_video_url() const;
    static bool is_video_url(const Tree& tree);
    bool is_activation_url() const;
    static bool is_activation_url(const Tree& tree);
    bool is_user_name() const;
    static bool is_user_name(const Tree& tree);
    bool is_password() const;
    static bool is_password(const Tree& tree);
    bool is_ip() const;
    static bool is_ip(const Tree& tree);
    bool is_counter_clockwise_rotation() const;
    static bool is_counter_clockwise_rotation(const Tree& tree);
    bool is_new_ip() const;
    static bool is_new_ip(const Tree& tree);
    bool is_fov() const;
    static bool is_fov(const Tree& tree);
    bool is_pose() const;
    static bool is_pose(const Tree& tree);
    bool is_custom() const;
    static bool is_custom(const Tree& tree);
    static bool is_control(const Tree& tree);

    // Copy the tree's child of the key's name into this configuration when
    // the tree has one; otherwise nothing changes. A child that cannot be
    // read throws (the settings tree's bad-data or bad-path error, or the
    // JSON reader's error for a wrong node size) and leaves the key as it was.
    void if_name(const Tree& tree);
    void if_type(const Tree& tree);
    void if_camera_model(const Tree& tree);
    void if_video_url(const Tree& tree);
    void if_activation_url(const Tree& tree);
    void if_user_name(const Tree& tree);
    void if_password(const Tree& tree);
    void if_ip(const Tree& tree);
    /// Reads "1", "0", "true" or "false".
    void if_counter_clockwise_rotation(const Tree& tree);
    void if_new_ip(const Tree& tree);
    void if_pose(const Tree& tree);
    /// The zone is named after this configuration's current name. A shape
    /// text naming no known shape stores an empty pointer.
    void if_fov(const Tree& tree);
    void if_custom(const Tree& tree);

    /// Writes "PTZCamera":{ and the entries in key order, and leaves the
    /// object open for the control data.
    void save(std::ostream& out) const;

private:
    void setText(const std::string& key, const std::string& value);
    std::string getText(const std::string& key) const;
    bool has(const std::string& key) const;
    void copyText(const Tree& tree, const std::string& key);
};

} // namespace json
} // namespace korvanta
