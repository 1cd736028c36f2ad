#pragma once

#include <QObject>

namespace camera_data_model {

// Placeholder of a camera configuration watcher: registered as the QML type
// "CameraConfigUpdateEntry", reports nothing. The PTZ camera subsystem
// replaces this class in place.
class DeviceInfoUpdateEntry : public QObject
{
    Q_OBJECT

public:
    explicit DeviceInfoUpdateEntry(QObject* parent = nullptr);
    ~DeviceInfoUpdateEntry() override;
};

} // namespace camera_data_model
