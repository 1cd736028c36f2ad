#include "tcp_server/JsonStreamToPropertyTree.h"

#include <exception>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include <settings_manager/SettingsNestingCheck.h>

#include "tcp_server/StreamLimits.h"

namespace korvanta {
namespace intercoms {
namespace json {

void JsonStreamToPropertyTree::slot(const Bytes& bytes)
{
    parse(bytes);
}

kcl::Connection JsonStreamToPropertyTree::connectError(const ErrorSlot& slot)
{
    return error_.connect(slot);
}

void JsonStreamToPropertyTree::disconnectAll()
{
    error_.disconnectAll();
    Producer::disconnectAll();
}

void JsonStreamToPropertyTree::reset()
{
    text_.clear();
    depth_ = 0;
}

void JsonStreamToPropertyTree::parse(const Bytes& bytes)
{
    for (const std::uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        if (c == '{') {
            ++depth_;
        } else if (c == '}') {
            if (depth_ == 0) {
                refuse("Encountered closing '}' without matching opening '{'. "
                       "Unable to determine start and end of JSON data.");
                continue;
            }
            if (--depth_ == 0) {
                text_.push_back(c);
                finishObject();
                continue;
            }
        }
        if (depth_ > 0) {
            text_.push_back(c);
            if (text_.size() > MAX_DOCUMENT_BYTES) {
                refuse("JSON Stream Invalid: object longer than "
                       + std::to_string(MAX_DOCUMENT_BYTES) + " bytes. Resetting");
            }
        }
    }
}

void JsonStreamToPropertyTree::finishObject()
{
    std::string text;
    text.swap(text_);
    reset();
    if (utils::findExcessiveNesting(text, utils::SettingsTextFormat::Json) != 0) {
        error_("JSON Stream Invalid: " + utils::nestingErrorReason() + ". Resetting");
        return;
    }
    try {
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        boost::property_tree::read_json(in, tree);
        produce(tree);
    } catch (const std::exception& error) {
        error_(std::string(error.what()));
    }
}

void JsonStreamToPropertyTree::refuse(const std::string& message)
{
    // Reset first: an error slot that throws must not leave half an object behind.
    reset();
    error_(message);
}

} // namespace json
} // namespace intercoms
} // namespace korvanta
