#pragma once

#include "sensor_client_driver_udp_hd/LogThrottle.h"
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <logging_manager/Logger.h>
#include <sensor_client/DeviceInfoDriver.h>

#include "sensor_client_driver_udp_hd/RecyclingVectorAllocator.h"
#include "sensor_client_driver_udp_hd/UdpHdCloud.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

/// The state and work of a UdpHdPacketParser, shared with the converters it
/// published. Every public operation takes the one mutex.
class UdpHdParserCore
{
public:
    UdpHdParserCore(std::shared_ptr<DeviceInfoDriver> deviceInfo, std::string sensorName,
                    const Logger& logger);

    void setLogger(const Logger& logger);
    bool selectModel(const std::uint8_t* data, std::size_t size);
    void parsePacket(const std::uint8_t* data, std::size_t size);
    void appendPoints(int first, int last);
    UdpHdCloudPtr makeCloud(std::int64_t t);
    UdpHdCloudPtr convert(const std::shared_ptr<const std::vector<std::uint8_t>>& packet);
    /// The state part of the publication step; true when the caller is to
    /// publish (outside the lock, since a subscriber may convert at once).
    bool prepareForPublication();

    int modelIndex() const;
    bool modelSelected() const;
    std::uint64_t sequence() const;
    std::size_t collectedPoints() const;
    const std::string& sensorName() const { return sensorName_; }

private:
    bool selectModelLocked(const std::uint8_t* data, std::size_t size);
    void parseLocked(const std::uint8_t* data);
    void appendLocked(int first, int last);
    UdpHdCloudPtr makeCloudLocked(std::int64_t t);
    bool checkPacketLocked(const std::uint8_t* data, std::size_t size) const;

    mutable std::mutex mutex_;
    Logger logger_;
    LogThrottle unknownModel_;
    std::shared_ptr<DeviceInfoDriver> deviceInfo_;
    const std::string sensorName_;
    int modelIndex_ = -1;
    int laserCount_ = -1;
    bool modelSelected_ = false;
    std::vector<float> beamAngles_;
    std::vector<float> beamSin_;
    std::vector<float> beamCos_;
    std::vector<float> beamElevation_;
    std::vector<std::uint64_t> laserOfRow_;
    float lensOffset_ = 0.0f;
    int previousColumnAzimuth_ = -1;
    std::uint64_t sequence_ = 0;
    std::int64_t lastPacketTime_ = 0;
    std::int64_t cloudStart_ = 0;

    std::array<std::uint16_t, udphd::kBlocks> blockAzimuths_{};
    std::array<std::uint16_t, udphd::kFirings> azimuths_{};
    std::array<float, udphd::kFirings> distances_{};
    std::array<float, udphd::kFirings> intensities_{};
    UdpHdPoints points_;

    // Cloud columns come back to these when the host drops a cloud.
    std::shared_ptr<kcl::RecyclingVectorAllocator<UdpHdCart>> cartBlocks_;
    std::shared_ptr<kcl::RecyclingVectorAllocator<UdpHdPolar>> polarBlocks_;
    std::shared_ptr<kcl::RecyclingVectorAllocator<UdpHdIntensity>> intensityBlocks_;
    std::size_t largestCloud_ = 0;
};

} // namespace client
} // namespace korvanta
