#pragma once

#include <map>
#include <ostream>
#include <string>

#include <Eigen/Core>
#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/variant.hpp>

#include "camera_ptz/JsonControlKeys.h"

namespace korvanta {
namespace json {

/// One value of a camera's control data. The order of the kinds is part of
/// the interface: a default-constructed value is the bool false.
using ControlValue = boost::variant<bool, std::string, Eigen::Vector2d, Eigen::Matrix2d, double>;

/// A PTZ camera's control data: keyed values ordered byte-wise by key. Only
/// the home position has setters and getters; a getter of an absent key
/// returns 0.0, and of a value of another kind throws boost::bad_get.
///
/// No locking: share an instance between threads only for reading.
class JsonControlInterfaceData : public std::map<std::string, ControlValue>
{
public:
    using Tree = boost::property_tree::ptree;

    /// Empty, or with the home pan, tilt and zoom at 0.
    explicit JsonControlInterfaceData(bool withDefaults = false);

    void home_pan(double value);
    double home_pan() const;
    void home_tilt(double value);
    double home_tilt() const;
    void home_zoom(double value);
    double home_zoom() const;

    // 1.0 when the key is present (in this object, or as a child of the
    // tree), 0.0 when it is not.
    double is_home_pan() const;
    static double is_home_pan(const Tree& tree);
    double is_home_tilt() const;
    static double is_home_tilt(const Tree& tree);
    double is_home_zoom() const;
    static double is_home_zoom(const Tree& tree);

    /// Writes "control":{ the entries in key order }.
    void save(std::ostream& out) const;

private:
    double getNumber(const std::string& key) const;
    double has(const std::string& key) const;
};

} // namespace json
} // namespace korvanta
