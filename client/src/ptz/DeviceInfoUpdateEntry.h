#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace camera_data_model {

// Follows one camera of the camera store (QML type "CameraConfigUpdateEntry"):
// once its `ip` is set it is registered with DeviceInfo under that address and
// receives the camera's reported pan, tilt and zoom (ptzUpdate). Of several
// entries of one address only the newest receives them.
//
// A new camera list reports to the entries of each camera which of its
// configuration values changed (`varNames`: value name to true; a member of
// a JSON-object value as "value.member").
//
// GUI thread only.
class DeviceInfoUpdateEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
    Q_PROPERTY(QVariantMap varNames READ varNames NOTIFY varNamesUpdated)

public:
    explicit DeviceInfoUpdateEntry(QObject* parent = nullptr);
    ~DeviceInfoUpdateEntry() override;

    QString ip() const { return ip_; }
    // An empty address, or the current one, is ignored; otherwise the entry
    // moves its registration to ip.
    void setIp(const QString& ip);
    QVariantMap varNames() const { return varNames_; }
    // The camera store's report of the values a camera list changed.
    void setVarNames(const QVariantMap& names);

Q_SIGNALS:
    void varNamesUpdated(QVariantMap names);
    void ipChanged();
    void ptzUpdate(double pan, double tilt, double zoom);

private:
    QString ip_;
    QVariantMap varNames_;
};

} // namespace camera_data_model
