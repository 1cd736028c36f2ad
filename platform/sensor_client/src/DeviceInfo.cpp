/*
 * Keeps one device's text properties and its last publish under a single mutex, held for the whole
 * body of each keyed access, copy and publish. These methods return by value, so no reference into
 * the map outlives the lock.
 */
#include "sensor_client/DeviceInfo.h"

namespace korvanta {
namespace client {

DeviceInfo::DeviceInfo(const std::string& host, std::int32_t sensorType)
    : host_(host), sensorType_(sensorType)
{
}

DeviceInfo::~DeviceInfo() = default;

std::string DeviceInfo::getDeviceProperty(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(key);
    // A missing key and a key set to empty text look alike here; hasDeviceProperty tells them
    // apart.
    return found == properties_.end() ? std::string() : found->second;
}

void DeviceInfo::setDeviceProperty(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    properties_[key] = value;
}

void DeviceInfo::addDeviceProperty(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves an existing entry alone: adding "1" and then "2" under one key keeps "1".
    properties_.emplace(key, value);
}

bool DeviceInfo::hasDeviceProperty(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return properties_.count(key) != 0;
}

DeviceInfo::Properties DeviceInfo::getDeviceInfo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return properties_;
}

// Takes no lock itself: getDeviceInfo locks the mutex, which is not recursive.
DeviceInfo::Properties DeviceInfo::properties_to_publish() const { return getDeviceInfo(); }

void DeviceInfo::publish(const std::string& sensorName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    publishedName_ = sensorName;
    ++publishCount_;
}

std::string DeviceInfo::publishedName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return publishedName_;
}

int DeviceInfo::publishCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return publishCount_;
}

} // namespace client
} // namespace korvanta
