#pragma once

#include "JsonWriter.h"

#include "grpc_client/JsonCommandCatalogue.h"

#include <sstream>

namespace korvanta {
namespace json {

/// Starts {"group": G, "command": {"id": I, "params": { ; the caller writes
/// the params members and hands the writer to finishCommand.
inline void beginCommand(JsonWriter& writer, const JsonCommandSpec& spec)
{
    writer.beginObject();
    writer.key("group");
    writer.text(spec.group);
    writer.key("command");
    writer.beginObject();
    writer.key("id");
    writer.text(spec.id);
    writer.key("params");
    writer.beginObject();
}

inline std::stringstream finishCommand(JsonWriter& writer)
{
    writer.endObject();
    writer.endObject();
    writer.endObject();
    std::stringstream out;
    out << writer.str();
    return out;
}

/// A command whose params object is empty.
inline std::stringstream plainCommand(const JsonCommandSpec& spec)
{
    JsonWriter writer;
    beginCommand(writer, spec);
    return finishCommand(writer);
}

/// A command whose params hold one text member.
inline std::stringstream textCommand(const JsonCommandSpec& spec, const char* key,
                                     const std::string& value)
{
    JsonWriter writer;
    beginCommand(writer, spec);
    writer.key(key);
    writer.text(value);
    return finishCommand(writer);
}

} // namespace json
} // namespace korvanta
