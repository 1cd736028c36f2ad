#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <memory>
#include <mutex>

class DrawOnDemand;
class QQuickWindow;
class TavrixPointcloudMapped;

// The QML item that ties the server context to the window's rendering: at
// component completion it finds the QQuickWindow among its ancestors and
// passes the window's beforeRendering and afterRendering on as its own
// signals, on the render thread, so that stream results are taken into the
// scene right before each frame is drawn; framePreparing follows on the GUI
// thread in each later frame before the 3-D view prepares it, so that what
// was taken is drawn in that frame. It holds the point-cloud render buffer
// that the point-cloud geometry reads. The window draws on demand
// (DrawOnDemand of the 3-D view): requestFrame asks it for the frame before
// which results are taken.
//
// Threads: built, completed and destroyed on the GUI thread. renderBuffer
// may be read from any thread; the buffer is kept alive by whoever took a
// share of it (sharedRenderBuffer), so replacing it on the GUI thread never
// pulls it from under the render thread.
class PointcloudContext : public QQuickItem
{
    Q_OBJECT

public:
    explicit PointcloudContext(QQuickItem* parent = nullptr);
    ~PointcloudContext() override;

    // The point-cloud render buffer, or null before the first data connection.
    // The pointer stays valid on the GUI thread until the buffer is replaced.
    TavrixPointcloudMapped* renderBuffer() const;
    std::shared_ptr<TavrixPointcloudMapped> sharedRenderBuffer() const;

    // The window whose rendering the context follows, or null.
    QQuickWindow* renderWindow() const { return window_; }

    // Asks the window for a frame, before which results are taken; any thread.
    void requestFrame();

Q_SIGNALS:
    void dataConnected();
    void dataDisconnected();
    void beforeRendering();
    void afterRendering();
    // GUI thread: a window frame is being prepared, the 3-D view not yet.
    // It may come twice in a frame (from the window and from the view).
    void framePreparing();
    void dataUpdated();

protected:
    void componentComplete() override;
    void setRenderBuffer(std::shared_ptr<TavrixPointcloudMapped> buffer);

private:
    DrawOnDemand* drawOnDemand();

    QPointer<QQuickWindow> window_;
    QPointer<DrawOnDemand> drawOnDemand_;
    std::atomic<bool> frameRequestQueued_{false};
    mutable std::mutex renderBufferLock_;
    std::shared_ptr<TavrixPointcloudMapped> renderBuffer_;
};
