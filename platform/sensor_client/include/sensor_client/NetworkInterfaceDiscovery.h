#pragma once

#include <string>
#include <vector>

namespace korvanta {
namespace client {

/// The IPv4 addresses of the system's network interfaces, read once when
/// the object is made. Interfaces that are down are left out.
class NetworkInterfaceDiscovery
{
public:
    explicit NetworkInterfaceDiscovery(bool includeLoopback);

    /// Dotted texts in the order the system lists them, without repeats.
    const std::vector<std::string>& addresses() const { return addresses_; }

private:
    std::vector<std::string> addresses_;
};

} // namespace client
} // namespace korvanta
