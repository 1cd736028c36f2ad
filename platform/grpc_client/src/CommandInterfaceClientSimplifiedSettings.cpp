/*
 * Builds the JSON command that asks for the simplified settings; its params object is empty.
 */
#include "grpc_client/CommandInterfaceClientSimplifiedSettings.h"

#include "CommandText.h"

namespace korvanta {
namespace json {

std::stringstream CommandInterfaceClientSimplifiedSettings::to_json_getSimplifiedSettings() const
{
    return plainCommand(JsonCommandCatalogue::getSimplifiedSettings);
}

} // namespace json
} // namespace korvanta
