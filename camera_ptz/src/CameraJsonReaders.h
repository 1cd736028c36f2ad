#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

#include <core/Pose.h>
#include <zone_detector/Zone.h>

namespace korvanta {
namespace json {

// The readers of the camera's JSON forms. A node of the wrong size throws
// boost::property_tree::json_parser_error with an empty file name and line 0,
// a missing member the settings tree's bad-path error and a value that is not
// a number its bad-data error.

// The pose form {"position": [x,y,z],"ypr": [yaw,pitch,roll]}.
Pose readPose(const boost::property_tree::ptree& tree);

// The field-of-view form written by fov2Json; the zone gets the given name.
// A shape text naming no known shape gives an empty pointer.
std::shared_ptr<filter::detection::Zone> readFieldOfView(const std::string& zoneName,
                                                         const boost::property_tree::ptree& tree);

// Parses JSON text. Text nesting deeper than the settings store allows is
// refused with the JSON reader's parse error before the reader, which
// recurses once per level, sees it.
boost::property_tree::ptree parseJsonText(const std::string& text);

} // namespace json
} // namespace korvanta
