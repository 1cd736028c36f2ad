#include "SimSettingsTree.h"

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pt = boost::property_tree;

pt::ptree selectSettings(const pt::ptree& request, const pt::ptree& source)
{
    if (request.empty()) {
        return source;
    }
    pt::ptree selected;
    for (const auto& child : request) {
        auto found = source.find(child.first);
        if (found == source.not_found()) {
            continue;
        }
        selected.push_back({child.first, child.second.empty()
                                             ? found->second
                                             : selectSettings(child.second, found->second)});
    }
    return selected;
}

void mergeSettings(const pt::ptree& change, pt::ptree& target)
{
    for (const auto& child : change) {
        auto found = target.find(child.first);
        pt::ptree* node = nullptr;
        if (found == target.not_found()) {
            node = &target.push_back({child.first, pt::ptree()})->second;
        } else {
            node = &target.to_iterator(found)->second;
        }
        if (child.second.empty()) {
            // A text for a setting object ({"value", "type", ...}) is its new
            // value: put beside the members, it would leave a node that JSON
            // cannot hold.
            auto value = node->find("value");
            if (value != node->not_found() && value->second.empty()) {
                value->second.put_value(child.second.data());
            } else {
                node->put_value(child.second.data());
            }
        } else {
            mergeSettings(child.second, *node);
        }
    }
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
