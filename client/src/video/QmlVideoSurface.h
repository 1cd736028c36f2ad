#pragma once

#include "video/QmlVideoOutput.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSize>

namespace korvanta::video {

// The item that shows a QmlVideoOutput's frames (QML type "VideoSurface"):
// each frame is drawn from the item's top left corner, scaled into the item
// with its aspect ratio kept. The drawing size is worked out again only when
// the item's rectangle changes, not when frames change size; a surface first
// painted before any frame therefore stretches frames over the whole item
// until it is resized.
//
// A surface is in the list of its source at most once. An output destroyed
// first leaves its surfaces without a source (sourceChanged), showing the
// last frame. GUI thread only.
class QmlVideoSurface : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(
        korvanta::video::QmlVideoOutput* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit QmlVideoSurface(QQuickItem* parent = nullptr);
    ~QmlVideoSurface() override;

    QmlVideoOutput* source() const { return source_; }
    // Leaves the list of the old source and joins that of the new one; null
    // only leaves.
    void setSource(QmlVideoOutput* source);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();

private:
    friend class QmlVideoOutput;

    // The output's hand-over of its newest frame.
    void present(const QImage& frame);
    // The output is being destroyed.
    void loseSource();

    QmlVideoOutput* source_ = nullptr;
    QImage image_;
    QRectF paintRect_;
    QSize drawSize_;
};

} // namespace korvanta::video
