/*
 * Builds a device-info packet in a zeroed buffer of kDifopSize bytes. Each setter overwrites its
 * own field at a fixed protocol offset and returns the builder, so calls chain in any order and
 * the last value wins. The address setters share one helper, and ipv4Bytes and ipv4Text convert
 * between dotted text and the four bytes on the wire.
 */
#include "sim_lidar/DifopPacketBuilder.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <boost/asio/ip/address_v4.hpp>

#include <sensor_client_driver_udp_hd/UdpHdProtocol.h>

namespace korvanta {
namespace sim_lidar {

using namespace client::udphd;

// Addresses, mask and MAC stay all zero until their setters are called.
DifopPacketBuilder::DifopPacketBuilder() : bytes_(kDifopSize, 0)
{
    signature({kDifopSignature[0], kDifopSignature[1], kDifopSignature[2], kDifopSignature[3]});
    makerCode(kMakerCode);
    motorSpeed(600);
    temperature(40.0);
}

DifopPacketBuilder& DifopPacketBuilder::motorSpeed(std::uint16_t rpm)
{
    // High byte first, unlike the point-data packet's fields: 600 is 0x0258, stored as 0x02, 0x58.
    bytes_[kMotorSpeedOffset] = static_cast<std::uint8_t>(rpm >> 8);
    bytes_[kMotorSpeedOffset + 1] = static_cast<std::uint8_t>(rpm & 0xFF);
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::address(std::size_t offset, const std::string& ipv4)
{
    // Text that is no IPv4 address throws here, before the packet is changed.
    const auto bytes = ipv4Bytes(ipv4);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<long>(offset));
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::ownAddress(const std::string& ipv4)
{
    return address(kOwnAddressOffset, ipv4);
}

DifopPacketBuilder& DifopPacketBuilder::target(const std::string& ipv4)
{
    return address(kTargetOffset, ipv4);
}

DifopPacketBuilder& DifopPacketBuilder::gateway(const std::string& ipv4)
{
    return address(kGatewayOffset, ipv4);
}

DifopPacketBuilder& DifopPacketBuilder::mask(const std::string& ipv4)
{
    return address(kMaskOffset, ipv4);
}

DifopPacketBuilder& DifopPacketBuilder::mac(const std::array<std::uint8_t, 6>& mac)
{
    std::copy(mac.begin(), mac.end(), bytes_.begin() + kMacOffset);
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::temperatureRaw(std::uint16_t raw)
{
    bytes_[kTemperatureOffset] = static_cast<std::uint8_t>(raw >> 8);
    bytes_[kTemperatureOffset + 1] = static_cast<std::uint8_t>(raw & 0xFF);
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::temperature(double celsius)
{
    // Counts steps of 0.061035 degrees up from -50: 40.0 gives 90 / 0.061035 = 1474.56, rounded to
    // 1475. The field is unsigned, so celsius must not be below -50.
    return temperatureRaw(static_cast<std::uint16_t>(std::lround((celsius + 50.0) / 0.061035)));
}

DifopPacketBuilder& DifopPacketBuilder::fault(bool set)
{
    bytes_[kFaultOffset] = set ? 1 : 0;
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::makerCode(std::uint8_t code)
{
    bytes_[kMakerCodeOffset] = code;
    return *this;
}

DifopPacketBuilder& DifopPacketBuilder::signature(const std::array<std::uint8_t, 4>& signature)
{
    std::copy(signature.begin(), signature.end(), bytes_.begin());
    return *this;
}

std::array<std::uint8_t, 4> ipv4Bytes(const std::string& ipv4)
{
    return boost::asio::ip::make_address_v4(ipv4).to_bytes();
}

std::string ipv4Text(const std::uint8_t* bytes)
{
    // Four numbers of up to three digits, three dots and the terminating zero take at most 16
    // characters.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

} // namespace sim_lidar
} // namespace korvanta
