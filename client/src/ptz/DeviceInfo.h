#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <mutex>

class QThread;

namespace camera_data_model {

class DeviceInfoUpdateEntry;

// The process-wide store of what the client knows about PTZ cameras (QML
// singleton "CameraDevInfo"): each configured camera's configuration from the
// server's camera list, each camera's last reported state, and the update
// entries (QML "CameraConfigUpdateEntry") that follow one camera each.
//
// PLACEHOLDER for the rest of the camera model cache: the camera models table
// and its cache file and the model and stream-address lookups are still to
// come; acceptCameraModels only records
// the replies it is handed (text and thread).
//
// GUI thread only, except the record of acceptCameraModels.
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
    // map); the caller's map is left empty. The entries of every camera in
    // both lists whose values changed get the names of those values
    // (varNames); cameras new to the list or gone from it are not reported,
    // nor changes inside list or map values ("pose", "FieldOfView").
    // GUI thread.
    void setCamerasData(QVariantMap& cameras);
    // The camera data map of the last camera list, by ip. GUI thread.
    const QVariantMap& cameraConfigs() const { return cameraConfigs_; }

    // Applies one camera state text (a JSON object): a position report (a
    // non-empty "ptz_state") goes to the camera's newest update entry as
    // ptzUpdate and is not stored; any other state replaces the camera's
    // stored state (a text that is no JSON object stores an empty one).
    void updatePtzState(const QString& ip, const QString& text);
    // The last stored state of the camera at ip; empty when there is none.
    Q_INVOKABLE QVariantMap cameraDataByIp(const QString& ip) const;

    // The most recently registered update entry of ip, or null.
    DeviceInfoUpdateEntry* updateEntry(const QString& ip) const;
    // Used by DeviceInfoUpdateEntry only; the store does not own entries.
    void registerEntry(const QString& ip, DeviceInfoUpdateEntry* entry);
    void unregisterEntry(const QString& ip, DeviceInfoUpdateEntry* entry);

private:
    DeviceInfo();

    std::mutex lock_;
    QList<AcceptedModels> accepted_;
    QVariantMap cameraConfigs_;
    QMap<QString, QVariantMap> cameraStates_;
    // Newest registration first within one ip.
    QMultiMap<QString, DeviceInfoUpdateEntry*> updateEntries_;
};

} // namespace camera_data_model
