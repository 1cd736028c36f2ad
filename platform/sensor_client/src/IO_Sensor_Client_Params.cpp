/*
 * Classifies a host text by parsing it as IPv4 and testing the lowest byte.
 */
#include "sensor_client/IO_Sensor_Client_Params.h"

#include <boost/asio/ip/address_v4.hpp>

namespace korvanta {
namespace client {

bool IO_Sensor_Client_Params::isSubnetBroadcast() const
{
    boost::system::error_code error;
    // Names, IPv6 and empty text set error instead of throwing.
    const auto address = boost::asio::ip::make_address_v4(host, error);
    return !error && (address.to_uint() & 0xFFu) == 0xFFu;
}

} // namespace client
} // namespace korvanta
