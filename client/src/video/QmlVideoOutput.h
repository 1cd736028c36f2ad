#pragma once

#include <QObject>

namespace korvanta::video {

// Placeholder of an RTSP video stream: registered as the QML type
// "VideoOutput", opens nothing. The video subsystem replaces this class in
// place.
class QmlVideoOutput : public QObject
{
    Q_OBJECT

public:
    explicit QmlVideoOutput(QObject* parent = nullptr);
    ~QmlVideoOutput() override;
};

} // namespace korvanta::video
