#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanta {
namespace sim_lidar {

/// Builds one device-info datagram of the simulated sensor: signature and
/// our maker code set, 600 rpm, 40 °C, no fault.
class DifopPacketBuilder
{
public:
    DifopPacketBuilder();

    DifopPacketBuilder& motorSpeed(std::uint16_t rpm);
    DifopPacketBuilder& ownAddress(const std::string& ipv4);
    DifopPacketBuilder& target(const std::string& ipv4);
    DifopPacketBuilder& mac(const std::array<std::uint8_t, 6>& mac);
    DifopPacketBuilder& gateway(const std::string& ipv4);
    DifopPacketBuilder& mask(const std::string& ipv4);
    DifopPacketBuilder& temperatureRaw(std::uint16_t raw);
    /// Raw value nearest to the temperature in °C.
    DifopPacketBuilder& temperature(double celsius);
    DifopPacketBuilder& fault(bool set);
    DifopPacketBuilder& makerCode(std::uint8_t code);
    DifopPacketBuilder& signature(const std::array<std::uint8_t, 4>& signature);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> build() const { return bytes_; }

private:
    DifopPacketBuilder& address(std::size_t offset, const std::string& ipv4);

    std::vector<std::uint8_t> bytes_;
};

/// An IPv4 address as four bytes of a packet (throws on other text).
std::array<std::uint8_t, 4> ipv4Bytes(const std::string& ipv4);
std::string ipv4Text(const std::uint8_t* bytes);

} // namespace sim_lidar
} // namespace korvanta
