#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace korvanta {
namespace sim_lidar {

/// Builds one point-data datagram of the simulated sensor. Starts as a valid
/// packet: block markers set, all firings zero, single return, model 'Z'.
class MsopPacketBuilder
{
public:
    MsopPacketBuilder();

    /// Azimuth of a block as the sensor sends it (0.01 degree, unshifted).
    MsopPacketBuilder& rawBlockAzimuth(int block, std::uint16_t raw);
    /// Azimuth of a block as the driver reads it: the wire value is shifted
    /// back by the quarter turn the driver adds.
    MsopPacketBuilder& blockAzimuth(int block, int azimuth);
    /// Block azimuths first, first + step, ... (driver's azimuths, wrapping).
    MsopPacketBuilder& blockAzimuths(int first, int step);
    MsopPacketBuilder& firing(int n, std::uint16_t distance, std::uint8_t intensity);
    MsopPacketBuilder& allFirings(std::uint16_t distance, std::uint8_t intensity);
    MsopPacketBuilder& blockMarker(int block, std::uint8_t first, std::uint8_t second);
    MsopPacketBuilder& time(int year, int month, int day, int hour, int minute, int second,
                            std::int32_t nanoseconds);
    /// Time fields of a local time, as the driver's time key reads them back.
    MsopPacketBuilder& timeKey(std::int64_t keyNs);
    MsopPacketBuilder& dualReturn(bool dual);
    MsopPacketBuilder& modelCode(std::uint8_t code);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> build() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

/// The packets of a sensor turning at a constant rate: each block advances
/// the azimuth by a fixed step, each packet the time key by a fixed period.
class RevolvingSensor
{
public:
    /// `azimuthStep` in 0.01 degree per block; `periodNs` between packets.
    RevolvingSensor(std::uint8_t modelCode, int azimuthStep, std::int64_t periodNs,
                    std::int64_t firstKeyNs);

    /// Distance of firing n, cycled over the packet; empty means the pattern.
    void setDistances(std::vector<std::uint16_t> distances) { distances_ = std::move(distances); }
    void setDualReturn(bool dual) { dual_ = dual; }

    std::vector<std::uint8_t> next();
    /// Number of whole revolutions' worth of packets, rounded up.
    int packetsPerRevolution() const;
    std::int64_t nextKey() const { return key_; }

private:
    std::uint8_t modelCode_;
    int azimuthStep_;
    std::int64_t periodNs_;
    std::int64_t key_;
    int azimuth_ = 0;
    bool dual_ = false;
    std::vector<std::uint16_t> distances_;
};

/// A time key that a packet can carry: whole seconds of a recent local time.
std::int64_t recentTimeKey();

} // namespace sim_lidar
} // namespace korvanta
