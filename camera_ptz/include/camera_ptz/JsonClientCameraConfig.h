#pragma once

#include <ostream>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

#include "camera_ptz/JsonCameraConfig.h"
#include "camera_ptz/JsonControlInterfaceData.h"

namespace korvanta {
namespace json {

/// One camera as it travels in commands: its configuration and its control
/// data. No locking: share an instance between threads only for reading.
struct JsonClientCameraConfig
{
    JsonCameraConfig config;
    JsonControlInterfaceData control;

    /// Writes the camera as the JSON member "PTZCamera":{..., "control":{...}}.
    /// The text is a member, not a document: the receiver wraps it in braces.
    void save(std::ostream& out) const;
    std::string save() const;

    /// Reads the inside of a "PTZCamera" object. Keys the tree lacks keep
    /// their values; a "control" child replaces the control data with its
    /// home pan, tilt and zoom (0 for each that is absent or no number).
    /// A key that fails to read throws and keeps its value; the keys read
    /// before it keep their new values.
    void load(const boost::property_tree::ptree& tree);
    /// Parses the text and reads its top-level object as above. Text that is
    /// not JSON, or nests too deeply, throws the JSON reader's parse error
    /// and changes nothing.
    void load(const std::string& text);
    /// Reads a calibration record: the required "ip", then the required
    /// "pose". Every other key and the control data stay as they are.
    void loadCalibration(const boost::property_tree::ptree& tree);
};

} // namespace json
} // namespace korvanta
