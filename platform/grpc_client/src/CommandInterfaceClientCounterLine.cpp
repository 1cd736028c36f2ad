/*
 * Builds the JSON requests that add, edit, remove and list counter lines and that read or set
 * whether they are enabled. Each method takes its group and id from the catalogue entry, and those
 * with several or non-text parameters write them between beginCommand and finishCommand. Adding
 * and editing share one helper for the line's geometry, so both send it in the same shape. Calls
 * share no state, since each uses its own writer.
 */
#include "grpc_client/CommandInterfaceClientCounterLine.h"

#include "CommandText.h"

#include <boost/geometry/core/access.hpp>

namespace korvanta {
namespace json {

namespace {

using C = JsonCommandCatalogue;

// Writes a point as an array with x first: x 1.5 and y 2.5 give 1.5, then 2.5.
void writePair(JsonWriter& writer, double x, double y)
{
    writer.beginArray();
    writer.number(x);
    writer.number(y);
    writer.endArray();
}

// Writes into the parameter object the caller has open and leaves it open, so more keys can
// follow. Points keep their order, and an empty list gives an empty array; nothing is checked
// here.
void writeLine(JsonWriter& writer, const std::string& name,
               const CommandInterfaceClientCounterLine::Points& points,
               const CommandInterfaceClientCounterLine::UserDirection& direction)
{
    namespace bg = boost::geometry;
    writer.key("name");
    writer.text(name);
    writer.key("points");
    writer.beginArray();
    for (const auto& point : points) {
        writePair(writer, point.first, point.second);
    }
    writer.endArray();
    writer.key("user_direction");
    writer.beginObject();
    writer.key("point0");
    writePair(writer, bg::get<0>(direction.Point0), bg::get<1>(direction.Point0));
    writer.key("point1");
    writePair(writer, bg::get<0>(direction.Point1), bg::get<1>(direction.Point1));
    writer.key("segment_index");
    writer.unsignedInteger(direction.segmentIndex);
    writer.key("direction");
    // Sent as its number, so renumbering the values would change what the server receives.
    writer.integer(static_cast<std::int64_t>(direction.direction));
    writer.endObject();
}

} // namespace

std::stringstream CommandInterfaceClientCounterLine::to_json_addCounterLine(
    const std::string& name, const Points& points, const UserDirection& direction) const
{
    JsonWriter writer;
    beginCommand(writer, C::addCounterLine);
    writeLine(writer, name, points, direction);
    return finishCommand(writer);
}

std::stringstream CommandInterfaceClientCounterLine::to_json_editCounterLine(
    const std::string& name, const boost::optional<std::string>& newName, const Points& points,
    const UserDirection& direction, bool enabled) const
{
    JsonWriter writer;
    beginCommand(writer, C::editCounterLine);
    writeLine(writer, name, points, direction);
    // Without a new name the key is left out altogether; a name that is set but empty is still
    // sent.
    if (newName) {
        writer.key("new_name");
        writer.text(*newName);
    }
    writer.key("enabled");
    writer.boolean(enabled);
    return finishCommand(writer);
}

std::stringstream
CommandInterfaceClientCounterLine::to_json_removeCounterLine(const std::string& name) const
{
    return textCommand(C::removeCounterLine, "name", name);
}

std::stringstream CommandInterfaceClientCounterLine::to_json_getCounterLines() const
{
    return plainCommand(C::getCounterLines);
}

std::stringstream CommandInterfaceClientCounterLine::to_json_getCounterLinesEnabled() const
{
    return plainCommand(C::getCounterLinesEnabled);
}

std::stringstream
CommandInterfaceClientCounterLine::to_json_setCounterLinesEnabled(bool enabled) const
{
    JsonWriter writer;
    // This flag goes out with no line name, unlike the one in the edit request, which accompanies
    // a named line.
    beginCommand(writer, C::setCounterLinesEnabled);
    writer.key("enabled");
    writer.boolean(enabled);
    return finishCommand(writer);
}

} // namespace json
} // namespace korvanta
