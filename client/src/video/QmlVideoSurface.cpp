#include "video/QmlVideoSurface.h"

namespace korvanta::video {

QmlVideoSurface::QmlVideoSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QmlVideoSurface::~QmlVideoSurface() = default;

void QmlVideoSurface::paint(QPainter*) {}

} // namespace korvanta::video
