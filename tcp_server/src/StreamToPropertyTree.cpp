/*
 * Reads the text of one complete document as JSON or XML, depending on format_, and passes the
 * resulting tree to the connected slots. Text that is nested too deeply or that the reader rejects
 * goes to the error slots as a message instead.
 */
#include "tcp_server/StreamToPropertyTree.h"

#include <exception>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <settings_manager/SettingsNestingCheck.h>

namespace korvanta {
namespace intercoms {

kcl::Connection StreamToPropertyTree::connectError(const ErrorSlot& slot)
{
    return error_.connect(slot);
}

void StreamToPropertyTree::disconnectAll()
{
    error_.disconnectAll();
    Producer::disconnectAll();
}

void StreamToPropertyTree::produceDocument(const std::string& text)
{
    const bool json = format_ == Format::Json;
    // Checked on the raw text because Boost's readers recurse into nested elements, so the depth
    // has to be bounded before they run.
    if (utils::findExcessiveNesting(text, json ? utils::SettingsTextFormat::Json
                                               : utils::SettingsTextFormat::Xml) != 0) {
        error_(std::string(json ? "JSON" : "XML") +
               " Stream Invalid: " + utils::nestingErrorReason() + ". Resetting");
        return;
    }
    try {
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        if (json) {
            boost::property_tree::read_json(in, tree);
        } else {
            boost::property_tree::read_xml(in, tree,
                                           boost::property_tree::xml_parser::trim_whitespace);
        }
        // Inside the try block, so an exception from a slot is reported as an error too.
        produce(tree);
    } catch (const std::exception& error) {
        error_(std::string(error.what()));
    }
}

} // namespace intercoms
} // namespace korvanta
