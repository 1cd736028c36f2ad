#pragma once

#include <QObject>
#include <QString>

namespace camera_data_model {

// Follows one camera of the camera store (QML type "CameraConfigUpdateEntry"):
// once its `ip` is set it is registered with DeviceInfo under that address and
// receives the camera's reported pan, tilt and zoom (ptzUpdate). Of several
// entries of one address only the newest receives them.
//
// PLACEHOLDER for the change reports of the camera configuration
// (`varNames`, `varNamesUpdated`), which are still to come.
//
// GUI thread only.
class DeviceInfoUpdateEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)

public:
    explicit DeviceInfoUpdateEntry(QObject* parent = nullptr);
    ~DeviceInfoUpdateEntry() override;

    QString ip() const { return ip_; }
    // An empty address, or the current one, is ignored; otherwise the entry
    // moves its registration to ip.
    void setIp(const QString& ip);

Q_SIGNALS:
    void ipChanged();
    void ptzUpdate(double pan, double tilt, double zoom);

private:
    QString ip_;
};

} // namespace camera_data_model
