#pragma once

#include <QQuickPaintedItem>

namespace korvanta::video {

// Placeholder of the item that shows a video stream: registered as the QML
// type "VideoSurface", paints nothing. The video subsystem replaces this
// class in place.
class QmlVideoSurface : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit QmlVideoSurface(QQuickItem* parent = nullptr);
    ~QmlVideoSurface() override;

    void paint(QPainter* painter) override;
};

} // namespace korvanta::video
