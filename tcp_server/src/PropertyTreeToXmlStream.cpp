/*
 * Turns each property tree into the bytes of an indented XML document for the producer's slots,
 * with standard exceptions going to the error signal.
 */
#include "tcp_server/PropertyTreeToXmlStream.h"

#include <exception>
#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

namespace korvanta {
namespace intercoms {
namespace xml {

void PropertyTreeToXmlStream::slot(const Tree& tree)
{
    try {
        std::ostringstream out;
        // Four spaces indent each level; "utf-8" is only named in the XML declaration, the strings
        // are not converted.
        boost::property_tree::write_xml(
            out, tree,
            boost::property_tree::xml_writer_make_settings<std::string>(' ', 4, "utf-8"));
        const std::string text = out.str();
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        produce(bytes);
    } catch (const std::exception& error) {
        error_(std::string(error.what()));
    }
}

kcl::Connection PropertyTreeToXmlStream::connectError(const ErrorSlot& slot)
{
    return error_.connect(slot);
}

void PropertyTreeToXmlStream::disconnectAll()
{
    error_.disconnectAll();
    // Qualified, as the plain name would call this method again without end.
    Producer::disconnectAll();
}

} // namespace xml
} // namespace intercoms
} // namespace korvanta
