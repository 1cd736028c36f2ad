/*
 * Builds the JSON requests that set or remove sensor credentials and ask which sensors are
 * secured. Both ways of setting them end in the list form, so a single sensor travels in the same
 * shape as many.
 */
#include "grpc_client/CommandInterfaceClientLidarCredentials.h"

#include "CommandText.h"

namespace korvanta {
namespace json {

using C = JsonCommandCatalogue;

// Each tuple is read by position as host, user name and password, so swapping two strings would
// still compile. An empty list sends an empty "Lidar" array.
std::stringstream CommandInterfaceClientLidarCredentials::to_json_SetSensorCredentials(
    const std::vector<Credential>& credentials) const
{
    JsonWriter writer;
    beginCommand(writer, C::setSensorCredentials);
    writer.key("Lidar");
    writer.beginArray();
    for (const auto& credential : credentials) {
        writer.beginObject();
        writer.key("host");
        writer.text(std::get<0>(credential));
        writer.key("user_name");
        writer.text(std::get<1>(credential));
        writer.key("password");
        writer.text(std::get<2>(credential));
        writer.endObject();
    }
    writer.endArray();
    return finishCommand(writer);
}

std::stringstream CommandInterfaceClientLidarCredentials::to_json_SetSensorCredentials(
    const std::string& host, const std::string& userName, const std::string& password) const
{
    // The inner braces form one credential and the outer ones a list holding just that.
    return to_json_SetSensorCredentials(std::vector<Credential>{{host, userName, password}});
}

std::stringstream CommandInterfaceClientLidarCredentials::to_json_RemoveSensorCredentials(
    const std::string& host) const
{
    return textCommand(C::removeSensorCredentials, "host", host);
}

std::stringstream CommandInterfaceClientLidarCredentials::to_json_GetSensorsSecured() const
{
    return plainCommand(C::getSensorsSecured);
}

} // namespace json
} // namespace korvanta
