/*
 * Keeps the newest frame handed over by the source and draws it when Qt next paints the item.
 * Setting a source, destroying the surface and destroying the output each update the link between
 * the two.
 */
#include "video/QmlVideoSurface.h"

#include <QPainter>

namespace korvanta::video {

QmlVideoSurface::QmlVideoSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QmlVideoSurface::~QmlVideoSurface()
{
    if (source_) {
        source_->leave(this);
        source_ = nullptr;
        Q_EMIT sourceChanged();
    }
}

void QmlVideoSurface::setSource(QmlVideoOutput* source)
{
    if (source == source_) {
        return;
    }
    if (source_) {
        source_->leave(this);
    }
    source_ = source;
    if (source_) {
        source_->join(this);
    }
    Q_EMIT sourceChanged();
}

void QmlVideoSurface::paint(QPainter* painter)
{
    const QRectF bounds = boundingRect();
    // QRectF compares fuzzily.
    if (bounds != paintRect_) {
        paintRect_ = bounds;
        // A 640 x 360 image in a 300 x 300 item gives 300 x 168.
        drawSize_ = image_.size().scaled(static_cast<int>(bounds.width()),
                                         static_cast<int>(bounds.height()), Qt::KeepAspectRatio);
    }
    painter->drawImage(QRectF(QPointF(0, 0), QSizeF(drawSize_)), image_);
}

void QmlVideoSurface::present(const QImage& frame)
{
    image_ = frame;
    // Only schedules a paint: of several frames arriving before it, the last is drawn.
    update();
}

void QmlVideoSurface::loseSource()
{
    source_ = nullptr;
    Q_EMIT sourceChanged();
}

} // namespace korvanta::video
