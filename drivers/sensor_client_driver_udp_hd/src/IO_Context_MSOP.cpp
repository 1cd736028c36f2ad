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
                                      },
                                      [&owner](std::uint64_t dropped, std::uint64_t otherClock) {
                                          owner.countSequenceDropped(dropped, otherClock);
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

bool IO_Context_MSOP::onForeignDatagram()
{
    // Every sender on the port reaches a socket that is not shared, and a
    // well-formed packet from another host or another sensor would enter
    // the time-order buffer as this sensor's, displacing its packets. Only
    // a sensor address that names one host can be told apart.
    const auto sensor = remote_.address();
    if (sensor.is_unspecified() || sensor.is_multicast() ||
        owner_.parameters().isSubnetBroadcast()) {
        return false;
    }
    ++foreignDropped_;
    if (foreign_.count()) {
        logger().warnStream() << "Point data from " << sender_.address().to_string()
                              << " dropped: not from the sensor " << sensor.to_string() << " ("
                              << foreign_.total() << " so far)";
    }
    return true;
}

std::shared_ptr<IO_Context> IO_Context_MSOP::counterpart(UdpHDLidarClient& client)
{
    return client.msopContext();
}

} // namespace client
} // namespace korvanta
