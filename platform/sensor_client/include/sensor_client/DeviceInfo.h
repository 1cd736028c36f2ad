#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvanta {
namespace client {

/// Sensor kinds a device-info object can describe.
enum SensorType : std::int32_t {
    UNKNOWN_SENSOR = 0,
    LIDAR_PHYSICAL_HD = 11,
};

/// What a driver knows about one device: a map of text properties.
///
/// Thread rules: the getters and setters taking a key, `properties_to_publish`
/// and `publish` lock the object and may be called from any thread.
/// `properties()` hands out the map itself for callers that hold no other
/// reference across threads; it is not guarded.
class DeviceInfo
{
public:
    using Properties = std::map<std::string, std::string>;

    DeviceInfo(const std::string& host, std::int32_t sensorType);
    virtual ~DeviceInfo();

    DeviceInfo(const DeviceInfo&) = delete;
    DeviceInfo& operator=(const DeviceInfo&) = delete;

    /// The value of a property, empty when it is not set.
    std::string getDeviceProperty(const std::string& key) const;
    void setDeviceProperty(const std::string& key, const std::string& value);
    /// Sets the property only when it is missing.
    void addDeviceProperty(const std::string& key, const std::string& value);
    bool hasDeviceProperty(const std::string& key) const;

    std::int32_t getSensorType() const { return sensorType_; }
    const std::string& getHost() const { return host_; }
    /// A copy of every property.
    Properties getDeviceInfo() const;
    Properties& properties() { return properties_; }

    virtual Properties properties_to_publish() const;
    /// Records that the properties were published for the named sensor.
    virtual void publish(const std::string& sensorName);
    /// The sensor name of the last `publish`, empty before it.
    std::string publishedName() const;
    int publishCount() const;

    // Kept for hosts of encoder-driven sensors; lidar drivers leave them empty.
    virtual std::uint32_t encoderTicks() const { return 0; }
    virtual std::vector<double> encoderParams() const { return {}; }
    virtual std::string calibration() const { return {}; }

protected:
    mutable std::mutex mutex_;

private:
    std::string host_;
    std::int32_t sensorType_;
    Properties properties_;
    std::string publishedName_;
    int publishCount_ = 0;
};

} // namespace client
} // namespace korvanta
