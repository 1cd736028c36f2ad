#pragma once

#include <QQuickItem>

#include <memory>

class TavrixPointcloudMapped;

// Placeholder of the server context's base: only the render buffer and the
// three data signals the point-cloud geometry follows. The server context
// subsystem replaces this class in place (window attachment, render-time
// take, beforeRendering/afterRendering).
class PointcloudContext : public QQuickItem {
    Q_OBJECT

public:
    explicit PointcloudContext(QQuickItem* parent = nullptr);
    ~PointcloudContext() override;

    // The point-cloud render buffer, or null before the first data connection.
    TavrixPointcloudMapped* renderBuffer() const { return renderBuffer_.get(); }

Q_SIGNALS:
    void dataConnected();
    void dataDisconnected();
    void dataUpdated();

protected:
    std::shared_ptr<TavrixPointcloudMapped> renderBuffer_;
};
