/*
 * Holds the process-wide registry that lets UDP clients find one another by IPv4 address, with
 * separate maps for clients by sensor, the sensor that claimed a local NIC, and the active client
 * that serves a passive sensor. These methods take no lock themselves, so callers hold mutex()
 * around a lookup and whatever they do with its result. clean_up() undoes a client's entries when
 * it stops.
 */
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"

#include <boost/asio/ip/address_v4.hpp>

#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"

namespace korvanta {
namespace client {

namespace {
std::string text(UdpClientContainer::Address address)
{
    return boost::asio::ip::address_v4(address).to_string();
}
} // namespace

UdpClientContainer& UdpClientContainer::instance()
{
    static UdpClientContainer container;
    return container;
}

UdpClientContainer::UdpClientContainer() : LoggedComponent("UdpClientContainer") {}

void UdpClientContainer::registerClient(Address sensor,
                                        const std::shared_ptr<UdpHDLidarClient>& client)
{
    clients_[sensor] = client;
}

// An unknown address gives an empty weak_ptr, whose use_count() is 0. Returning a weak_ptr lets
// callers read the count without adding to it.
std::weak_ptr<UdpHDLidarClient> UdpClientContainer::findClient(Address sensor) const
{
    const auto found = clients_.find(sensor);
    return found == clients_.end() ? std::weak_ptr<UdpHDLidarClient>() : found->second;
}

// The first sensor to claim a NIC keeps it. If A holds the NIC and B asks, the result is A and the
// map is unchanged; getting one's own address back means the claim is new or already held.
UdpClientContainer::Address UdpClientContainer::unicast_nic_update(Address local, Address sensor)
{
    const auto found = unicastNics_.find(local);
    if (found == unicastNics_.end()) {
        unicastNics_.emplace(local, sensor);
        logger.debugStream() << "unicast_nic_update " << text(local) << " added new "
                             << text(local);
        return sensor;
    }
    logger.debugStream() << "unicast_nic_update " << text(local) << " found " << text(local);
    return found->second;
}

// Links both ways: the active client can reach the passive one, and the passive sensor's address
// leads to the active client. Registering the same address again replaces both links.
void UdpClientContainer::registerPassive(Address passiveSensor,
                                         const std::shared_ptr<UdpHDLidarClient>& active,
                                         const std::shared_ptr<UdpHDLidarClient>& passive)
{
    active->passiveTable()[passiveSensor] = passive;
    unicast_ref_active_clients_[passiveSensor] = active;
}

// The returned pointer adds a reference, which callers that look at use_count() have to subtract.
std::shared_ptr<UdpHDLidarClient> UdpClientContainer::findActive(Address passiveSensor) const
{
    const auto found = unicast_ref_active_clients_.find(passiveSensor);
    return found == unicast_ref_active_clients_.end() ? nullptr : found->second;
}

void UdpClientContainer::erasePair(Address passiveSensor)
{
    unicast_ref_active_clients_.erase(passiveSensor);
}

void UdpClientContainer::clean_up(Address sensor, std::optional<Address> local)
{
    const auto pair = unicast_ref_active_clients_.find(sensor);
    // A paired sensor is passive, so the NIC entry is left alone for the active client; without a
    // pair the NIC claim is released.
    if (pair != unicast_ref_active_clients_.end()) {
        // Copied before the erase, which may drop the last reference to the active client.
        const std::string active = pair->second->parameters().host;
        unicast_ref_active_clients_.erase(pair);
        logger.debugStream() << "clean_up:  unicast_ref_active_clients_ erased pair "
                             << text(sensor) << " " << active;
    } else if (local && unicastNics_.erase(*local) != 0) {
        logger.debugStream() << "clean_up: unicast_nics_ erased NIC at " << text(*local);
    }
    remove_client(sensor);
}

bool UdpClientContainer::remove_client(Address sensor)
{
    if (clients_.erase(sensor) == 0) {
        logger.debugStream() << "remove_client " << text(sensor) << " FAILED";
        return false;
    }
    logger.debugStream() << "remove_client " << text(sensor) << " OK";
    return true;
}

} // namespace client
} // namespace korvanta
