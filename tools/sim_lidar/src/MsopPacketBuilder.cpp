/*
 * Builds point-data packets and, on top of that, a sequence of them as a turning sensor would send
 * it. The packet builder writes block markers, azimuths, firings and time into a zeroed buffer of
 * kMsopSize bytes. RevolvingSensor makes a new builder for each packet and carries only the
 * azimuth and the time key from one to the next, so packets must be taken in sending order.
 */
#include "sim_lidar/MsopPacketBuilder.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <sensor_client_driver_udp_hd/UdpHdProtocol.h>

namespace korvanta {
namespace sim_lidar {

using namespace client::udphd;

namespace {

// Low byte first: 0x1234 is stored as 0x34, 0x12. The caller keeps offset + 1 inside the buffer.
void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

MsopPacketBuilder::MsopPacketBuilder() : bytes_(kMsopSize, 0)
{
    for (int block = 0; block < kBlocks; ++block) {
        blockMarker(block, kBlockMarker0, kBlockMarker1);
    }
    // A zeroed azimuth field would not mean azimuth 0, because blockAzimuth shifts what it stores.
    blockAzimuths(0, 0);
    modelCode('Z');
    time(2026, 1, 1, 0, 0, 0, 0);
}

MsopPacketBuilder& MsopPacketBuilder::rawBlockAzimuth(int block, std::uint16_t raw)
{
    put16(bytes_, kBlockSize * block + 2, raw);
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::blockAzimuth(int block, int azimuth)
{
    // The remainder of a negative number is negative in C++, so a turn is added and the remainder
    // taken again: -20 becomes kAzimuthUnits - 20.
    const int normal = ((azimuth % kAzimuthUnits) + kAzimuthUnits) % kAzimuthUnits;
    // The stored value is turned by 27000 units against the azimuth, so azimuth 0 is written as
    // 27000 % kAzimuthUnits. Use rawBlockAzimuth to store a value without this shift.
    return rawBlockAzimuth(block, static_cast<std::uint16_t>((normal + 27000) % kAzimuthUnits));
}

MsopPacketBuilder& MsopPacketBuilder::blockAzimuths(int first, int step)
{
    for (int block = 0; block < kBlocks; ++block) {
        blockAzimuth(block, first + block * step);
    }
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::firing(int n, std::uint16_t distance, std::uint8_t intensity)
{
    // A block starts with two marker bytes and two azimuth bytes, then holds three bytes a firing.
    // Firing 2 of the first block thus starts at 4 + 3 * 2 = 10. n counts through all blocks of
    // the packet.
    const std::size_t offset = kBlockSize * (n / kFiringsPerBlock) + 4 + 3 * (n % kFiringsPerBlock);
    put16(bytes_, offset, distance);
    bytes_[offset + 2] = intensity;
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::allFirings(std::uint16_t distance, std::uint8_t intensity)
{
    for (int n = 0; n < kFirings; ++n) {
        firing(n, distance, intensity);
    }
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::blockMarker(int block, std::uint8_t first,
                                                  std::uint8_t second)
{
    bytes_[kBlockSize * block] = first;
    bytes_[kBlockSize * block + 1] = second;
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::time(int year, int month, int day, int hour, int minute,
                                           int second, std::int32_t nanoseconds)
{
    // One byte holds the years since 2000: 2026 is stored as 26. Month and day count from 1.
    bytes_[kTimeOffset] = static_cast<std::uint8_t>(year - 2000);
    bytes_[kTimeOffset + 1] = static_cast<std::uint8_t>(month);
    bytes_[kTimeOffset + 2] = static_cast<std::uint8_t>(day);
    bytes_[kTimeOffset + 3] = static_cast<std::uint8_t>(hour);
    bytes_[kTimeOffset + 4] = static_cast<std::uint8_t>(minute);
    bytes_[kTimeOffset + 5] = static_cast<std::uint8_t>(second);
    // Copied in the machine's own byte order; memcpy needs no alignment of the offset.
    std::memcpy(&bytes_[kNanosecondsOffset], &nanoseconds, sizeof nanoseconds);
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::timeKey(std::int64_t keyNs)
{
    std::time_t seconds = static_cast<std::time_t>(keyNs / 1000000000);
    std::int32_t nanos = static_cast<std::int32_t>(keyNs % 1000000000);
    // Division rounds toward zero, so a key before 1970 leaves a negative remainder: -1 ns gives 0
    // s and -1 ns, which becomes -1 s and 999999999 ns.
    if (nanos < 0) {
        nanos += 1000000000;
        --seconds;
    }
    std::tm local{};
    // The calendar fields are in the machine's local time zone, so a reader must convert them back
    // in the same zone to get the key.
    if (localtime_r(&seconds, &local) == nullptr) {
        throw std::runtime_error("time key outside the calendar");
    }
    return time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, nanos);
}

MsopPacketBuilder& MsopPacketBuilder::dualReturn(bool dual)
{
    bytes_[kReturnModeOffset] = dual ? kDualReturn : '7';
    return *this;
}

MsopPacketBuilder& MsopPacketBuilder::modelCode(std::uint8_t code)
{
    bytes_[kModelCodeOffset] = code;
    return *this;
}

RevolvingSensor::RevolvingSensor(std::uint8_t modelCode, int azimuthStep, std::int64_t periodNs,
                                 std::int64_t firstKeyNs)
    : modelCode_(modelCode), azimuthStep_(azimuthStep), periodNs_(periodNs), key_(firstKeyNs)
{
}

std::vector<std::uint8_t> RevolvingSensor::next()
{
    MsopPacketBuilder builder;
    builder.modelCode(modelCode_).dualReturn(dual_).timeKey(key_);
    builder.blockAzimuths(azimuth_, azimuthStep_);
    for (int n = 0; n < kFirings; ++n) {
        // Without set distances, each firing gets a fixed pattern: 200, 237, 274 and so on. Set
        // distances are repeated when there are fewer of them than firings.
        const std::uint16_t distance = distances_.empty()
                                           ? static_cast<std::uint16_t>(200 + (n * 37) % 20000)
                                           : distances_[n % distances_.size()];
        builder.firing(n, distance, static_cast<std::uint8_t>(n));
    }
    // The next packet goes on one step after this one's last block, so azimuths run evenly across
    // packets.
    azimuth_ = (azimuth_ + kBlocks * azimuthStep_) % kAzimuthUnits;
    key_ += periodNs_;
    return builder.build();
}

int RevolvingSensor::packetsPerRevolution() const
{
    const int perPacket = kBlocks * azimuthStep_;
    // Rounds up, so that a last, partly needed packet counts: with 100 units a turn and 30 a
    // packet, (100 + 29) / 30 gives 4. The azimuth step must be above zero.
    return (kAzimuthUnits + perPacket - 1) / perPacket;
}

std::int64_t recentTimeKey()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Cut to whole seconds, so the key's nanosecond part is zero.
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() * 1000000000LL;
}

} // namespace sim_lidar
} // namespace korvanta
