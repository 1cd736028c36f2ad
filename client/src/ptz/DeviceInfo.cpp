#include "ptz/DeviceInfo.h"

#include <QThread>

#include <utility>

namespace camera_data_model {

DeviceInfo* DeviceInfo::instance()
{
    static DeviceInfo* const info = new DeviceInfo();
    return info;
}

DeviceInfo::DeviceInfo() = default;

void DeviceInfo::acceptCameraModels(const QString& reply)
{
    std::lock_guard<std::mutex> guard(lock_);
    accepted_.append({reply, QThread::currentThread()});
}

QList<DeviceInfo::AcceptedModels> DeviceInfo::takeAcceptedModels()
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(accepted_, {});
}

void DeviceInfo::setCamerasData(QVariantMap& cameras)
{
    cameraConfigs_.swap(cameras);
    cameras.clear();
}

} // namespace camera_data_model
