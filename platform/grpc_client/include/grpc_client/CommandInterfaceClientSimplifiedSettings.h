#pragma once

#include <sstream>

namespace korvanta {
namespace json {

/// Builds the request for the server's simplified sensor settings, group
/// "SimplifiedSettings". Stateless; usable from any thread.
class CommandInterfaceClientSimplifiedSettings
{
public:
    std::stringstream to_json_getSimplifiedSettings() const;
};

} // namespace json
} // namespace korvanta
