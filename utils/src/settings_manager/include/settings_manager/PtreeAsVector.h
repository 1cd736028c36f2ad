#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <vector>

namespace settings_manager {

// The values of the children of the node at a dotted path, in order; empty
// when there is no such node.
template <typename T>
std::vector<T> asVector(const boost::property_tree::ptree& tree, const std::string& path)
{
    std::vector<T> values;
    const auto node = tree.get_child_optional(boost::property_tree::ptree::path_type(path, '.'));
    if (node) {
        for (const auto& child : *node) {
            values.push_back(child.second.get_value<T>());
        }
    }
    return values;
}

} // namespace settings_manager
