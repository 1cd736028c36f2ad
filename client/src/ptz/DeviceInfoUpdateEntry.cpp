#include "ptz/DeviceInfoUpdateEntry.h"

namespace camera_data_model {

DeviceInfoUpdateEntry::DeviceInfoUpdateEntry(QObject* parent) : QObject(parent) {}

DeviceInfoUpdateEntry::~DeviceInfoUpdateEntry() = default;

} // namespace camera_data_model
