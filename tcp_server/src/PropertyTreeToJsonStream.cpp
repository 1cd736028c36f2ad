/*
 * Turns each property tree into the bytes of one JSON text and passes them to the producer's
 * slots, reporting exceptions on the error signal instead of to the caller.
 */
#include "tcp_server/PropertyTreeToJsonStream.h"

#include <exception>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

namespace korvanta {
namespace intercoms {
namespace json {

void PropertyTreeToJsonStream::slot(const Tree& tree)
{
    try {
        std::ostringstream out;
        // False turns off pretty printing, so no indentation is sent.
        boost::property_tree::write_json(out, tree, false);
        const std::string text = out.str();
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // Inside the try block, so a standard exception leaving this call is reported too.
        produce(bytes);
    } catch (const std::exception& error) {
        error_(std::string(error.what()));
    }
}

kcl::Connection PropertyTreeToJsonStream::connectError(const ErrorSlot& slot)
{
    return error_.connect(slot);
}

void PropertyTreeToJsonStream::disconnectAll()
{
    error_.disconnectAll();
    Producer::disconnectAll();
}

} // namespace json
} // namespace intercoms
} // namespace korvanta
