#pragma once

#include <ostream>

#include <boost/property_tree/ptree_fwd.hpp>

namespace korvanta {
namespace rule_json {

// Writes a property tree as compact JSON in the property tree's own mapping
// (a node without children is a string, one whose children are all unnamed
// an array, any other an object) but without any line end and with "/" left
// as it is, so the text does not change with the Boost version.
void writeCompactJson(std::ostream& out, const boost::property_tree::ptree& tree);

}  // namespace rule_json
}  // namespace korvanta
