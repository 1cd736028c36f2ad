#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <core/Cart.h>
#include <core/Cloud.h>
#include <core/Compound.h>
#include <core/Dim.h>
#include <core/Intensity.h>
#include <core/SensorID.h>
#include <core/Sequence.h>
#include <core/SoA.h>
#include <core/TimeStamp.h>

#include "sensor_client_driver_udp_hd/AoS.h"
#include "sensor_client_driver_udp_hd/Polar.h"

namespace korvanta {
namespace client {

using UdpHdCart = kcl::Cart<float, kcl::Default>;
using UdpHdPolar = kcl::Polar<float, kcl::POS_Z, kcl::POS_X, kcl::Default, 3>;
using UdpHdIntensity = kcl::Intensity<float>;

/// The seven floats of one lidar point, as collected during a revolution.
using UdpHdPoints = kcl::AoS<UdpHdCart, UdpHdPolar, UdpHdIntensity>;
using UdpHdPoint = UdpHdPoints::element_type;

using UdpHdHeader = kcl::Compound<kcl::Dim<2, 0>, kcl::SensorID, kcl::Sequence, kcl::TimeStamp>;
/// One revolution: 32 rows (one per laser, top row first in firing order)
/// by as many columns as the revolution had firings per laser.
using UdpHdCloud = kcl::Cloud<UdpHdHeader, kcl::SoA, UdpHdCart, UdpHdPolar, UdpHdIntensity>;
using UdpHdCloudPtr = std::unique_ptr<UdpHdCloud>;

/// What the driver publishes for a host: turns one point-data packet into a
/// cloud, or into nothing while the revolution is incomplete.
using UdpHdConverter =
    std::function<UdpHdCloudPtr(const std::shared_ptr<const std::vector<std::uint8_t>>&)>;

} // namespace client

namespace kcl {
// Compiled once, in the plug-in, which exports the methods by name.
extern template class AoS<client::UdpHdCart, client::UdpHdPolar, client::UdpHdIntensity>;
} // namespace kcl

} // namespace korvanta
