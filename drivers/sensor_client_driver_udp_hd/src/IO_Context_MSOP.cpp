#include "sensor_client_driver_udp_hd/IO_Context_MSOP.h"

#include <logging_manager/LoggingManager.h>

#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

IO_Context_MSOP::IO_Context_MSOP(UdpHDLidarClient& owner)
    : IO_Context(owner, udphd::kMsopSize)
    , LoggedComponent("UDP HD Driver MSOP")
    , checks_(owner.parameters(), owner.deviceInfoDriver(),
              MsopPacketChecks::Hooks{[&owner] { return owner.deviceAccepted(); },
                                      [&owner](std::vector<std::uint8_t>&& packet) {
                                          owner.enqueuePacket(std::move(packet));
                                      }})
{
}

void IO_Context_MSOP::open(const std::string& host, std::uint16_t port, const std::string& target,
                           const std::string& networkInterface)
{
    std::string name = "UDP HD Driver MSOP  [" + host + "]";
    if (!target.empty()) {
        name += " tgt [" + target + "]";
    }
    setLogger(LoggingManager::getInstance().getLogger(name));
    checks_.setLogger(getLogger());
    IO_Context::open(host, port, target, networkInterface);
    checks_.reopen();
}

bool IO_Context_MSOP::onPacket(std::size_t size)
{
    if (foreignSource(size)) {
        return true;
    }
    const bool ok = checks_.onPacket(receiveBuffer_.data(), size);
    if (receiveBuffer_.size() != udphd::kMsopSize) {
        receiveBuffer_.resize(udphd::kMsopSize);
    }
    return ok;
}

std::shared_ptr<IO_Context> IO_Context_MSOP::counterpart(UdpHDLidarClient& client)
{
    return client.msopContext();
}

} // namespace client
} // namespace korvanta
