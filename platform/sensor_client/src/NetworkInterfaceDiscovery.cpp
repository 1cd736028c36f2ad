/*
 * Walks the getifaddrs list once and keeps the IPv4 address texts of interfaces that are up. If
 * the list cannot be read, the object holds no addresses.
 */
#include "sensor_client/NetworkInterfaceDiscovery.h"

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace korvanta {
namespace client {

NetworkInterfaceDiscovery::NetworkInterfaceDiscovery(bool includeLoopback)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test must come before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        if ((entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        if (!includeLoopback && (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) {
            continue;
        }
        // The linear search drops repeats while keeping the system's order, which a sorted set
        // would lose.
        if (std::find(addresses_.begin(), addresses_.end(), text) == addresses_.end()) {
            addresses_.emplace_back(text);
        }
    }
    // The texts are copies, so nothing points into the list once it is freed.
    freeifaddrs(list);
}

} // namespace client
} // namespace korvanta
