#pragma once

#include <Qt3DRender/QGeometry>

class PointcloudContext;

namespace Qt3DRender {
class QBuffer;
class QMaterial;
} // namespace Qt3DRender

// Mirrors the server context's point-cloud render buffer: on every
// `dataUpdated` of the context (GUI thread, as the frame that draws a take is
// prepared) it copies the positions and colours under the buffer's mutex. It
// also sets the point size of its material's passes. A data connection that
// is lost changes nothing here: the buffer keeps the last clouds through a
// cut of its stream and ages them out when the stream has stopped, and a new
// source comes with a buffer of its own.
//
// Thread rules: property writes on the GUI thread; the copies run where the
// context emits (direct connections).
class PointcloudGeometry : public Qt3DRender::QGeometry
{
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(
        Qt3DRender::QMaterial* material READ material WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(uint pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)

public:
    explicit PointcloudGeometry(Qt3DCore::QNode* parent = nullptr);
    ~PointcloudGeometry() override;

    PointcloudContext* context() const { return context_; }
    void setContext(PointcloudContext* context);
    Qt3DRender::QMaterial* material() const { return material_; }
    void setMaterial(Qt3DRender::QMaterial* material);
    uint pointSize() const { return pointSize_; }
    void setPointSize(uint size);

    uint vertexCount() const { return vertexCount_; }

    // The vertex shader with its point size set: the code up to and
    // including the position line, a gl_PointSize line, and "}". Code without
    // "attribute vec3" or without that line comes back unchanged.
    static QByteArray withPointSize(const QByteArray& code, uint size);

public Q_SLOTS:
    void onDataConnected();
    void onDataUpdated();

Q_SIGNALS:
    void contextChanged(PointcloudContext* context);
    void materialChanged(Qt3DRender::QMaterial* material);
    void pointSizeChanged(uint size);

private:
    void copyFromBuffer();
    void rebuildAttributes(bool full);
    void applyPointSize();

    uint vertexCount_ = 0;
    uint pointSize_ = 1;
    PointcloudContext* context_ = nullptr;
    Qt3DRender::QBuffer* vertexBuffer_ = nullptr;
    Qt3DRender::QBuffer* colorBuffer_ = nullptr;
    Qt3DRender::QMaterial* material_ = nullptr;
    QMetaObject::Connection dataConnectedConnection_;
    QMetaObject::Connection dataUpdatedConnection_;
};
