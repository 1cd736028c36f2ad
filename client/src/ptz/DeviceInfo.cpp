#include "ptz/DeviceInfo.h"

namespace camera_data_model {

DeviceInfo* DeviceInfo::instance()
{
    static DeviceInfo* const info = new DeviceInfo();
    return info;
}

DeviceInfo::DeviceInfo() = default;

} // namespace camera_data_model
