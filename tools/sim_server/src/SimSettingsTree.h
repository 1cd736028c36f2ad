#pragma once

#include <boost/property_tree/ptree.hpp>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The part of `source` that `request` names: each leaf of the request
/// selects the whole node of the same path; a request without children
/// selects everything.
boost::property_tree::ptree selectSettings(const boost::property_tree::ptree& request,
                                           const boost::property_tree::ptree& source);
/// Writes every leaf value of `change` into `target`, creating missing nodes.
/// A leaf where `target` holds a setting object (a node with a "value" leaf)
/// sets that "value" and keeps the object's other members.
void mergeSettings(const boost::property_tree::ptree& change, boost::property_tree::ptree& target);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
