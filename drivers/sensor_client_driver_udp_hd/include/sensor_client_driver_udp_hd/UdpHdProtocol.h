#pragma once

#include <cstddef>
#include <cstdint>

namespace korvanta {
namespace client {
namespace udphd {

// Point-data (MSOP) datagram.
constexpr std::size_t kMsopSize = 1212;
constexpr std::uint16_t kMsopPort = 2368;
constexpr int kBlocks = 12;
constexpr int kFiringsPerBlock = 32;
constexpr int kFirings = kBlocks * kFiringsPerBlock;
constexpr std::size_t kBlockSize = 100;
constexpr std::uint8_t kBlockMarker0 = 0xFF;
constexpr std::uint8_t kBlockMarker1 = 0xEE;
constexpr std::size_t kTimeOffset = 1200;
constexpr std::size_t kNanosecondsOffset = 1206;
constexpr std::size_t kReturnModeOffset = 1210;
constexpr std::size_t kModelCodeOffset = 1211;
constexpr std::uint8_t kDualReturn = '9';
/// Azimuths are counted in 0.01 degree.
constexpr int kAzimuthUnits = 36000;

// Device-info (DIFOP) datagram and the configuration write built from it.
constexpr std::size_t kDifopSize = 1206;
constexpr std::uint16_t kDifopPort = 2369;
constexpr std::uint8_t kDifopSignature[4] = {0xA5, 0xFF, 0x00, 0x5A};
constexpr std::uint8_t kConfigWriteHeader[8] = {0xAA, 0x00, 0xFF, 0x11, 0x22, 0x22, 0xAA, 0xAA};
constexpr std::size_t kMotorSpeedOffset = 8;
constexpr std::size_t kOwnAddressOffset = 10;
constexpr std::size_t kTargetOffset = 14;
constexpr std::size_t kMacOffset = 18;
constexpr std::size_t kGatewayOffset = 32;
constexpr std::size_t kMaskOffset = 36;
constexpr std::size_t kTemperatureOffset = 80;
constexpr std::size_t kFaultOffset = 97;
constexpr std::size_t kMakerCodeOffset = 159;
/// Marks the sensors of our own make in byte 159 of their device-info packets.
constexpr std::uint8_t kMakerCode = 0x4B;

// Discovery.
constexpr std::uint16_t kDiscoveryPort = 20542;
constexpr std::uint8_t kDiscoveryHeader[8] = {0xAA, 0x00, 0xFF, 0x11, 0x22, 0x22, 0xDD, 0xDD};

} // namespace udphd
} // namespace client
} // namespace korvanta
