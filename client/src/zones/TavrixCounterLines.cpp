#include "zones/TavrixCounterLines.h"

#include <cmath>

namespace tavrix_ui {

TavrixCounterLines* TavrixCounterLines::instance()
{
    static TavrixCounterLines* const lines = new TavrixCounterLines();
    return lines;
}

TavrixCounterLines::TavrixCounterLines() : Qt3DCore::QEntity(nullptr) {}

void TavrixCounterLines::setCounterLineStartCreating(bool status)
{
    drawingClosed_ = false;
    if (status) {
        points_.clear();
    }
    startCreating_ = status;
    Q_EMIT counterLineStartCreatingChanged(status);
}

void TavrixCounterLines::showCounterLine(double, double, double, double x2, double y2, double)
{
    if (drawingClosed_) {
        return;
    }
    const bool onFirst = points_.size() >= 2 && std::trunc(points_.front().x()) == std::trunc(x2) &&
                         std::trunc(points_.front().y()) == std::trunc(y2);
    Q_EMIT warningIconVisibilityChanged(onFirst);
}

void TavrixCounterLines::counterLinePointAdded(double x, double y, double z)
{
    if (drawingClosed_) {
        return;
    }
    points_.append(QVector3D(float(x), float(y), float(z)));
}

void TavrixCounterLines::removeLastSelectedCounterLinePoint()
{
    if (!startCreating_ || points_.size() < 2) {
        return;
    }
    points_.removeLast();
    const QVector3D& last = points_.last();
    Q_EMIT setPreviousCounterLinePoint(last.x(), last.y(), last.z());
}

void TavrixCounterLines::counterLinePointsSelectionCompleted()
{
    drawingClosed_ = true;
    if (points_.size() <= 1) {
        removeIncompleteCounterline(true);
    }
}

void TavrixCounterLines::removeIncompleteCounterline(bool removeLines)
{
    if (drawingClosed_ && !removeLines) {
        return;
    }
    points_.clear();
}

void TavrixCounterLines::onCounterLineJsonPush(const QString& message)
{
    ++pushes_;
    lastPush_ = message;
}

namespace {
TavrixRootEntity* g_rootEntity = nullptr;
}

void TavrixCounterLines::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* TavrixCounterLines::rootEntity() { return g_rootEntity; }

} // namespace tavrix_ui
