/*
 * Converts settings between text and property trees, where format 1 is XML and format 2 is JSON in
 * both directions. Reading checks the format number first, then the nesting depth, and parses only
 * text that passed both. Parser and writer failures leave as std::runtime_error, so callers need
 * not know Boost's exception types.
 */
#include "tavrix_client/SettingsCodec.h"

#include <settings_manager/SettingsNestingCheck.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>
#include <stdexcept>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pt = boost::property_tree;

pt::ptree readSettings(const std::string& bytes, int format)
{
    if (format != 1 && format != 2) {
        throw std::runtime_error("unknown settings format " + std::to_string(format));
    }
    const auto textFormat =
        format == 1 ? utils::SettingsTextFormat::Xml : utils::SettingsTextFormat::Json;
    // Boost's readers recurse per level: deep text is refused before parsing.
    if (const std::size_t line = utils::findExcessiveNesting(bytes, textFormat)) {
        throw std::runtime_error("settings " + utils::nestingErrorReason() + " at line " +
                                 std::to_string(line));
    }
    std::istringstream input(bytes);
    pt::ptree tree;
    try {
        if (format == 1) {
            // Without trimming, the indentation between elements would end up as data in the tree.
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
    try {
        if (format == 1) {
            pt::write_xml(output, tree);
        } else if (format == 2) {
            // The last argument turns pretty printing off.
            pt::write_json(output, tree, false);
        } else {
            // Not caught by the handler below: ptree_error derives from std::runtime_error, not
            // the other way round.
            throw std::runtime_error("unknown settings format " + std::to_string(format));
        }
    } catch (const pt::ptree_error& e) {
        throw std::runtime_error(std::string("settings cannot be written: ") + e.what());
    }
    return output.str();
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
