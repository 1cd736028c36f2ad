#pragma once

#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QJsonDocument;

namespace camera_data_model {

class DeviceInfoUpdateEntry;

// The process-wide store of what the client knows about PTZ cameras (QML
// singleton "CameraDevInfo"): the server's camera models, kept in a cache
// file so that they are known before the server answers; each configured
// camera's configuration from the server's camera list; each camera's last
// reported state; and the update entries (QML "CameraConfigUpdateEntry")
// that follow one camera each.
//
// Model names are looked up by prefix: a camera reports a name such as
// "ACME PTZ-20X 1.2", which finds the model "ACME PTZ-20X", whose parent is
// "ACME" (the text before the last space). A model inherits the attributes
// of its parents that it does not set itself.
//
// GUI thread only.
class DeviceInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList modelNames READ modelNames NOTIFY modelNamesChanged)

public:
    // Marks a model with a "beta" member in the model names.
    static const QString BETA_MARK;

    // The process-wide store, created on first use without a parent, on the
    // cache file in the user data folder.
    static DeviceInfo* instance();

    // Reads the camera models cached at cachePath, when the file exists.
    explicit DeviceInfo(const QString& cachePath, QObject* parent = nullptr);

    QString cachePath() const { return cachePath_; }

    // Takes the server's camera models answer and, when it holds a "result"
    // object, caches it. GUI thread: the answer arrives on a thread of the
    // command client and must be handed over first.
    void acceptCameraModels(const QString& reply);
    const QMap<QString, QVariantMap>& cameraModels() const { return cameraModels_; }

    // The translated "UNKNOWN", then the model names in key order, a model
    // with a "beta" member marked with BETA_MARK.
    QStringList modelNames() const;
    // The key of the longest model name that the upper-cased name starts
    // with; empty when none. Keys with lower-case letters are never found.
    QString findModel(const QString& name) const;
    // The text before the last space, without one trailing "*"; empty for a
    // name without a space.
    static QString parentModelName(const QString& name);
    // The attributes of the model the name finds, merged with those of its
    // parents (the nearest wins); without the two URL attributes unless all.
    Q_INVOKABLE QVariantMap cameraDataByModel(const QString& modelName, bool all) const;

    // Takes over the camera list's cameras (ip to the camera's "PTZCamera"
    // map); the caller's map is left empty. The entries of every camera in
    // both lists whose values changed get the names of those values
    // (varNames); cameras new to the list or gone from it are not reported,
    // nor changes inside list or map values ("pose", "FieldOfView").
    // GUI thread.
    void setCamerasData(QVariantMap& cameras);
    // The camera data map of the last camera list, by ip. GUI thread.
    const QVariantMap& cameraConfigs() const { return cameraConfigs_; }
    // One camera's "PTZCamera" map from the last camera list.
    std::optional<QVariantMap> cameraConfig(const QString& ip) const;

    // Applies one camera state text (a JSON object): a position report (a
    // non-empty "ptz_state") goes to the camera's newest update entry as
    // ptzUpdate and is not stored; any other state replaces the camera's
    // stored state (a text that is no JSON object stores an empty one).
    void updatePtzState(const QString& ip, const QString& text);
    // The last stored state of the camera at ip; empty when there is none.
    Q_INVOKABLE QVariantMap cameraDataByIp(const QString& ip) const;
    // "manufacturer model firmware" as the camera reported them; empty when
    // it reported no device information.
    Q_INVOKABLE QString cameraModelNameByIp(const QString& ip) const;

    // A video URL, and the same with "***" for the password, to be logged.
    struct StreamUrl
    {
        QString url;
        QString forLog;
    };

    // The camera's video URL with its credentials: the camera's own
    // "video_url" (used as configured), else its model's template, else the
    // URL the camera reported; the last two only when they are valid URLs.
    // None for an address that is not an IP address or a host name
    // (isCameraAddress), with a warning when it is not empty.
    StreamUrl videoStreamUrl(const QString& ip, const QString& modelName, const QString& userName,
                             const QString& pwd) const;
    // Its URL.
    Q_INVOKABLE QString getVideoStreamUrlAuth(const QString& ip, const QString& modelName,
                                              const QString& userName, const QString& pwd) const;
    // The same without credentials: the templates keep their placeholders.
    Q_INVOKABLE QString getVideoStreamUrl(const QString& ip, const QString& modelName) const;
    // The screens' masking of a video URL's password, the same as the log
    // lines' (StreamUrl.h).
    Q_INVOKABLE QString maskedUrl(const QString& url, const QString& mask) const;
    Q_INVOKABLE QString unmaskedUrl(const QString& shown, const QString& fullUrl,
                                    const QString& mask) const;

    // The most recently registered update entry of ip, or null.
    DeviceInfoUpdateEntry* updateEntry(const QString& ip) const;
    // Used by DeviceInfoUpdateEntry only; the store does not own entries.
    void registerEntry(const QString& ip, DeviceInfoUpdateEntry* entry);
    void unregisterEntry(const QString& ip, DeviceInfoUpdateEntry* entry);

Q_SIGNALS:
    void modelNamesChanged();

private:
    void readCache();
    void processCameraModelData(const QByteArray& bytes, bool write);
    // Replaces the cache file whole: a failed write leaves the old one.
    QString writeCache(const QJsonDocument& document) const;
    void reportFileError(const QString& message) const;

    const QString cachePath_;
    QVariantMap cameraConfigs_;
    QMap<QString, QVariantMap> cameraModels_;
    QMap<QString, QVariantMap> cameraStates_;
    // Newest registration first within one ip.
    QMultiMap<QString, DeviceInfoUpdateEntry*> updateEntries_;
};

} // namespace camera_data_model
