#pragma once

#include <cstdint>
#include <string>

namespace korvanta {
namespace client {

/// What a host tells a sensor client about the sensor it serves.
struct IO_Sensor_Client_Params
{
    std::string host;
    std::string networkInterface;
    std::string name;
    std::uint32_t port = 0;
    /// Largest number of packets waiting for the host; older ones are dropped.
    std::uint32_t queueBound = 0;
    /// How long a client waits for its first data, in milliseconds.
    std::int64_t timeout = 0;

    /// True when the host is an IPv4 address whose last part is 255, the
    /// broadcast address of a /24 subnet or 255.255.255.255.
    bool isSubnetBroadcast() const;
};

} // namespace client
} // namespace korvanta
