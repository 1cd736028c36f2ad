// Point-data datagrams from the network, through the checks, the time-order
// buffer and the parser that turns them into clouds. The input after its
// first byte is cut into datagrams of the packet size (the last one may be
// short). With bit 0 of the first byte set, the block markers are written
// into every datagram, so that most inputs pass the structure check and reach
// the parser. The clock stands still: a run depends only on its input.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <sensor_client/DeviceInfoDriver.h>
#include <sensor_client/IO_Sensor_Client_Params.h>
#include <sensor_client_driver_udp_hd/MsopPacketChecks.h>
#include <sensor_client_driver_udp_hd/SteadyClock.h>
#include <sensor_client_driver_udp_hd/UdpHdProtocol.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace korvanta::client;

namespace {

std::int64_t stillClock() { return 1000000000; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    setSteadyClockSource(&stillClock);
    const bool repairMarkers = (data[0] & 1) != 0;

    IO_Sensor_Client_Params params;
    params.host = "10.1.1.40";
    params.name = "fuzz";
    MsopPacketChecks* self = nullptr;
    std::size_t parsed = 0;
    MsopPacketChecks checks(
        params, std::make_shared<DeviceInfoDriver>(params.host, LIDAR_PHYSICAL_HD),
        MsopPacketChecks::Hooks{[] { return true; },
                                [&self, &parsed](std::vector<std::uint8_t>&& packet) {
                                    KORVANTA_FUZZ_CHECK(packet.size() == udphd::kMsopSize);
                                    self->parser().parsePacket(packet);
                                    ++parsed;
                                },
                                {}});
    self = &checks;
    checks.setProcessingEnabled(true);

    std::size_t accepted = 0;
    for (std::size_t at = 1; at < size; at += udphd::kMsopSize) {
        std::vector<std::uint8_t> datagram(data + at, data + std::min(size, at + udphd::kMsopSize));
        if (repairMarkers && datagram.size() == udphd::kMsopSize) {
            for (int b = 0; b < udphd::kBlocks; ++b) {
                datagram[udphd::kBlockSize * b] = udphd::kBlockMarker0;
                datagram[udphd::kBlockSize * b + 1] = udphd::kBlockMarker1;
            }
        }
        // An exact-size copy: a read past the datagram's end is caught.
        std::unique_ptr<std::uint8_t[]> exact(
            new std::uint8_t[std::max<std::size_t>(datagram.size(), 1)]);
        std::copy(datagram.begin(), datagram.end(), exact.get());
        if (checks.onPacket(exact.get(), datagram.size())) {
            ++accepted;
        }
    }
    checks.reopen();
    KORVANTA_FUZZ_CHECK(parsed <= accepted);
    setSteadyClockSource(nullptr);
    return 0;
}
