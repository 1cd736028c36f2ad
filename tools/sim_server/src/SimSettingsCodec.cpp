/*
 * Converts settings between text and property trees, and picks or changes parts of such a tree.
 * Format 1 is XML and format 2 is JSON; any other number throws. selectSettings and mergeSettings
 * walk two trees side by side by child name, calling themselves for nested sections, and treat a
 * node without children as a leaf.
 */
#include "SimSettingsCodec.h"

#include "settings_manager/SettingsNestingCheck.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>
#include <stdexcept>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pt = boost::property_tree;

pt::ptree parseSettings(const std::string& bytes, int format)
{
    if (format != 1 && format != 2) {
        throw std::runtime_error("unknown settings format " + std::to_string(format));
    }
    const auto textFormat =
        format == 1 ? utils::SettingsTextFormat::Xml : utils::SettingsTextFormat::Json;
    // Checked on the raw text, before a parser or the recursive functions below have to follow the
    // nesting.
    if (utils::findExcessiveNesting(bytes, textFormat) != 0) {
        throw std::runtime_error("settings " + utils::nestingErrorReason());
    }
    std::istringstream input(bytes);
    pt::ptree tree;
    try {
        if (format == 1) {
            // Without trimming, the indentation between elements would end up in the tree as text.
            pt::read_xml(input, tree, pt::xml_parser::trim_whitespace);
        } else {
            pt::read_json(input, tree);
        }
    } catch (const pt::ptree_error& e) {
        throw std::runtime_error(std::string("settings do not parse: ") + e.what());
    }
    return tree;
}

std::string writeSettings(const pt::ptree& tree, int format)
{
    std::ostringstream output;
    if (format == 1) {
        pt::write_xml(output, tree);
    } else if (format == 2) {
        // Compact output. Boost writes each value as a string, so a number 5 that was read comes
        // out as "5".
        pt::write_json(output, tree, false);
    } else {
        throw std::runtime_error("unknown settings format " + std::to_string(format));
    }
    return output.str();
}

// A request {a: {b}} on a source {a: {b: 1, c: 2}, d: 3} gives {a: {b: 1}}. Names the source lacks
// are skipped, and the order is that of the request.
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
        selected.push_back(
            {child.first, child.second.empty() ? found->second
                                               : selectSettings(child.second, found->second)});
    }
    return selected;
}

// Changing {a: {b: 1, c: 2}} by {a: {b: 5}} gives {a: {b: 5, c: 2}}: missing nodes are added, and
// nothing is removed.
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
            node->put_value(child.second.data());
        } else {
            mergeSettings(child.second, *node);
        }
    }
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
