#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

/// Settings trees as the Settings procedure carries them: bytes in XML
/// (format 1) or JSON (format 2). Parsing throws std::runtime_error on text
/// that does not parse, nests too deeply, or names another format.
boost::property_tree::ptree parseSettings(const std::string& bytes, int format);
std::string writeSettings(const boost::property_tree::ptree& tree, int format);

/// The part of `source` that `request` names: each leaf of the request
/// selects the whole node of the same path; a request without children
/// selects everything.
boost::property_tree::ptree selectSettings(const boost::property_tree::ptree& request,
                                           const boost::property_tree::ptree& source);
/// Writes every leaf value of `change` into `target`, creating missing nodes.
void mergeSettings(const boost::property_tree::ptree& change, boost::property_tree::ptree& target);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
