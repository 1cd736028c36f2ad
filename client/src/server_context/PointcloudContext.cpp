#include "server_context/PointcloudContext.h"

#include "scene/DrawOnDemand.h"
#include "scene/TavrixPointcloudMapped.h"

#include <QQuickWindow>
#include <QThread>
#include <QtGlobal>

PointcloudContext::PointcloudContext(QQuickItem* parent) : QQuickItem(parent) {}

PointcloudContext::~PointcloudContext()
{
    if (window_)
        disconnect(window_, nullptr, this, nullptr);
}

TavrixPointcloudMapped* PointcloudContext::renderBuffer() const
{
    std::lock_guard<std::mutex> lock(renderBufferLock_);
    return renderBuffer_.get();
}

std::shared_ptr<TavrixPointcloudMapped> PointcloudContext::sharedRenderBuffer() const
{
    std::lock_guard<std::mutex> lock(renderBufferLock_);
    return renderBuffer_;
}

void PointcloudContext::setRenderBuffer(std::shared_ptr<TavrixPointcloudMapped> buffer)
{
    std::shared_ptr<TavrixPointcloudMapped> previous;
    {
        std::lock_guard<std::mutex> lock(renderBufferLock_);
        previous.swap(renderBuffer_);
        renderBuffer_ = std::move(buffer);
    }
    // previous is released here, outside the lock: the render thread may
    // still hold a share until its take ends.
}

void PointcloudContext::requestFrame()
{
    if (QThread::currentThread() != thread()) {
        if (!frameRequestQueued_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    frameRequestQueued_.store(false);
                    requestFrame();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (!window_) {
        return;
    }
    if (DrawOnDemand* frames = drawOnDemand()) {
        frames->requestFrame();
    } else {
        window_->update();
    }
}

DrawOnDemand* PointcloudContext::drawOnDemand()
{
    // The view may be built after the context (a screen loaded later).
    if (!drawOnDemand_ && window_) {
        drawOnDemand_ = window_->findChild<DrawOnDemand*>();
        if (!drawOnDemand_ && window_->contentItem()) {
            drawOnDemand_ = window_->contentItem()->findChild<DrawOnDemand*>();
        }
        // The view's own notice comes before it prepares the 3-D frame,
        // whichever of the window's receivers runs first.
        if (drawOnDemand_) {
            connect(drawOnDemand_, &DrawOnDemand::framePreparing, this,
                    &PointcloudContext::framePreparing, Qt::DirectConnection);
        }
    }
    return drawOnDemand_;
}

void PointcloudContext::componentComplete()
{
    QQuickItem::componentComplete();
    QObject* owner = QObject::parent();
    if (!owner) {
        qWarning("PointcloudContext cannot function without QML parent object provided");
        return;
    }
    for (QObject* ancestor = owner->parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto* found = qobject_cast<QQuickWindow*>(ancestor)) {
            window_ = found;
            break;
        }
    }
    // An item placed in a window's content item has the window as visual
    // parent's window but not always as QObject ancestor.
    if (!window_ && QQuickItem::window())
        window_ = QQuickItem::window();
    if (!window_) {
        qWarning("PointcloudContext cannot find QQuickWindow to connect to");
        return;
    }
    connect(window_, &QQuickWindow::beforeRendering, this, &PointcloudContext::beforeRendering,
            Qt::DirectConnection);
    connect(window_, &QQuickWindow::afterRendering, this, &PointcloudContext::afterRendering,
            Qt::DirectConnection);
    connect(window_, &QQuickWindow::afterAnimating, this, &PointcloudContext::framePreparing,
            Qt::DirectConnection);
    drawOnDemand();
    window_->setPersistentOpenGLContext(true);
    window_->setPersistentSceneGraph(true);
    window_->setClearBeforeRendering(false);
}
