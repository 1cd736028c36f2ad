#include "ptz/DeviceInfo.h"

#include "ptz/DeviceInfoUpdateEntry.h"

#include <QJsonDocument>
#include <QJsonObject>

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

void DeviceInfo::updatePtzState(const QString& ip, const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject state = document.isObject() ? document.object() : QJsonObject();
    const QJsonObject position = state.value(QStringLiteral("ptz_state")).toObject();
    if (!position.isEmpty()) {
        if (DeviceInfoUpdateEntry* entry = updateEntry(ip)) {
            Q_EMIT entry->ptzUpdate(position.value(QStringLiteral("pan")).toDouble(),
                                    position.value(QStringLiteral("tilt")).toDouble(),
                                    position.value(QStringLiteral("zoom")).toDouble());
        }
        return;
    }
    cameraStates_.insert(ip, state.toVariantMap());
}

QVariantMap DeviceInfo::cameraDataByIp(const QString& ip) const { return cameraStates_.value(ip); }

DeviceInfoUpdateEntry* DeviceInfo::updateEntry(const QString& ip) const
{
    return updateEntries_.value(ip, nullptr);
}

void DeviceInfo::registerEntry(const QString& ip, DeviceInfoUpdateEntry* entry)
{
    updateEntries_.insert(ip, entry);
}

void DeviceInfo::unregisterEntry(const QString& ip, DeviceInfoUpdateEntry* entry)
{
    updateEntries_.remove(ip, entry);
}

} // namespace camera_data_model
