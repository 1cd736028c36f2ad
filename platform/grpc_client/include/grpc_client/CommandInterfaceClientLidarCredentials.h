#pragma once

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace korvanta {
namespace json {

/// Builds the commands of the server's lidar credential vault, group
/// "LidarSecureVaultManager". Every text is escaped. Stateless: an instance
/// may build any number of commands, from any thread.
class CommandInterfaceClientLidarCredentials
{
public:
    /// (host, user name, password).
    using Credential = std::tuple<std::string, std::string, std::string>;

    /// params: "Lidar" [{"host", "user_name", "password"}, ...] in the order given.
    std::stringstream
    to_json_SetSensorCredentials(const std::vector<Credential>& credentials) const;
    std::stringstream to_json_SetSensorCredentials(const std::string& host,
                                                   const std::string& userName,
                                                   const std::string& password) const;
    /// params: "host".
    std::stringstream to_json_RemoveSensorCredentials(const std::string& host) const;
    /// params: empty.
    std::stringstream to_json_GetSensorsSecured() const;
};

} // namespace json
} // namespace korvanta
