#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <mutex>

class QThread;

namespace camera_data_model {

// Placeholder of the camera model cache (QML singleton "CameraDevInfo"). It
// only records the camera model replies it is handed (text and thread), so
// that the server context's hand-over can be checked. The PTZ camera
// subsystem replaces this class in place.
class DeviceInfo : public QObject
{
    Q_OBJECT

public:
    struct AcceptedModels
    {
        QString reply;
        QThread* thread = nullptr;
    };

    // The process-wide cache, created on first use without a parent.
    static DeviceInfo* instance();

    // Takes the server's camera models reply. GUI thread.
    void acceptCameraModels(const QString& reply);

    // The recorded replies, oldest first; the record is emptied.
    QList<AcceptedModels> takeAcceptedModels();

    // Takes over the camera list's cameras (ip to the camera's "PTZCamera"
    // map); the caller's map is left empty. GUI thread.
    void setCamerasData(QVariantMap& cameras);
    // The camera data map of the last camera list, by ip. GUI thread.
    const QVariantMap& cameraConfigs() const { return cameraConfigs_; }

private:
    DeviceInfo();

    std::mutex lock_;
    QList<AcceptedModels> accepted_;
    QVariantMap cameraConfigs_;
};

} // namespace camera_data_model
