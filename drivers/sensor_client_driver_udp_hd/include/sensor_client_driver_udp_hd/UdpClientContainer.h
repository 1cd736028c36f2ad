#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <logging_manager/LoggedComponent.h>

namespace korvanta {
namespace client {

class UdpHDLidarClient;

/// The process-wide registry through which lidar clients that receive on
/// one local address share one socket: the first client opened for a local
/// address is its active client, later ones become passive and get their
/// datagrams from it.
///
/// Thread rules: every operation expects the caller to hold `mutex()`; it is
/// recursive because clients take it again inside locked sections. It also
/// guards every active client's passive table.
class UdpClientContainer : public LoggedComponent
{
public:
    using Address = std::uint32_t;

    static UdpClientContainer& instance();

    std::recursive_mutex& mutex() { return mutex_; }

    void registerClient(Address sensor, const std::shared_ptr<UdpHDLidarClient>& client);
    std::weak_ptr<UdpHDLidarClient> findClient(Address sensor) const;
    /// The sensor whose client owns the socket for the local address; the
    /// given sensor when the address had none yet.
    Address unicast_nic_update(Address local, Address sensor);
    void registerPassive(Address passiveSensor, const std::shared_ptr<UdpHDLidarClient>& active,
                         const std::shared_ptr<UdpHDLidarClient>& passive);
    std::shared_ptr<UdpHDLidarClient> findActive(Address passiveSensor) const;
    void erasePair(Address passiveSensor);
    void clean_up(Address sensor, std::optional<Address> local);
    bool remove_client(Address sensor);

    bool hasNic(Address local) const { return unicastNics_.count(local) != 0; }

private:
    UdpClientContainer();

    std::unordered_map<Address, std::weak_ptr<UdpHDLidarClient>> clients_;
    std::unordered_map<Address, std::shared_ptr<UdpHDLidarClient>> unicast_ref_active_clients_;
    std::unordered_map<Address, Address> unicastNics_;
    std::recursive_mutex mutex_;
};

} // namespace client
} // namespace korvanta
