// A device-info datagram from the network, read twice by a fresh client's
// device-info context: once as the first packet (accepted or refused) and
// once as a later one. Bit 0 of the first byte allows sensors of other makers;
// the rest is the datagram, truncated to the receive buffer as the socket
// would. No socket is opened.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <sensor_client/IO_Sensor_Client_Params.h>
#include <sensor_client_driver_udp_hd/IO_Context_DIFOP.h>
#include <sensor_client_driver_udp_hd/UdpHDLidarClient.h>
#include <sensor_client_driver_udp_hd/UdpHdProtocol.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace korvanta::client;

namespace {

class DatagramFeeder : public IO_Context_DIFOP
{
public:
    using IO_Context_DIFOP::IO_Context_DIFOP;

    bool feed(const std::uint8_t* data, std::size_t size)
    {
        const std::size_t length = std::min(size, datagramSize_);
        receiveBuffer_.assign(datagramSize_, 0);
        std::copy(data, data + length, receiveBuffer_.begin());
        return onPacket(length);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    IO_Sensor_Client_Params params;
    params.host = "10.1.1.41";
    params.name = "fuzz";
    auto client = std::make_shared<UdpHDLidarClient>(params);
    if (data[0] & 1) {
        client->deviceInfoDriver()->setDeviceProperty("allow_3rd_party", "true");
    }
    auto context = std::make_shared<DatagramFeeder>(*client);
    context->setProcessingEnabled(true);
    const bool first = context->feed(data + 1, size - 1);
    const bool second = context->feed(data + 1, size - 1);
    if (size - 1 < korvanta::client::udphd::kDifopSize) {
        KORVANTA_FUZZ_CHECK(!first && !second);
    }
    if (first) {
        KORVANTA_FUZZ_CHECK(client->deviceAccepted());
        KORVANTA_FUZZ_CHECK(client->deviceInfoDriver()->getDeviceProperty("mac").size() == 17);
    }
    return 0;
}
