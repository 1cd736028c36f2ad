#include "sensor_client_driver_udp_hd/UdpHdCloud.h"

namespace korvanta {
namespace kcl {

template class AoS<client::UdpHdCart, client::UdpHdPolar, client::UdpHdIntensity>;

} // namespace kcl
} // namespace korvanta
