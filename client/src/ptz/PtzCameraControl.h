#pragma once

#include <QObject>

namespace tavrix_ui {

// Placeholder of a PTZ camera's control: registered as the QML type
// "PtzCameraControl", steers nothing. The PTZ camera subsystem replaces this
// class in place.
class PtzCameraControl : public QObject
{
    Q_OBJECT

public:
    explicit PtzCameraControl(QObject* parent = nullptr);
    ~PtzCameraControl() override;
};

} // namespace tavrix_ui
