#pragma once

#include <QObject>

namespace camera_data_model {

// Placeholder of the camera model cache (QML singleton "CameraDevInfo"): no
// members yet. The PTZ camera subsystem replaces this class in place.
class DeviceInfo : public QObject
{
    Q_OBJECT

public:
    // The process-wide cache, created on first use without a parent.
    static DeviceInfo* instance();

private:
    DeviceInfo();
};

} // namespace camera_data_model
