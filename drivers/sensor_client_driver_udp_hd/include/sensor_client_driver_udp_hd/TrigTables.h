#pragma once

#include <array>

#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

/// Cosine and sine of every azimuth in 0.01 degree steps, shared by every
/// parser of the process. `fill` fills them once; afterwards they are only
/// read, so readers need no lock once their own `fill` call returned.
class TrigTables
{
public:
    using Table = std::array<float, udphd::kAzimuthUnits>;

    static void fill();
    static bool filled();
    static const Table& cosT() { return cos_; }
    static const Table& sinT() { return sin_; }

private:
    static Table cos_;
    static Table sin_;
};

} // namespace client
} // namespace korvanta
