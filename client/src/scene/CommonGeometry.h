#pragma once

#include <Qt3DRender/QGeometry>

#include <QColor>

#include <memory>

class LidarDataMapped;
class PointcloudContext;

namespace Qt3DRender {
class QBuffer;
class QAttribute;
} // namespace Qt3DRender

// Mirrors a render buffer (a line entity's points, a shape's outline or
// surface) as Qt3D attributes sized from the buffer's layout. It keeps only a
// weak reference: when the owner drops the buffer, copies do nothing and the
// counts fall to 0 on the next update. With `allVertexesColorMode` on, every
// vertex gets `ambientColor` through a colour attribute of its own.
//
// GUI thread: the bound buffers are written there, so no lock is taken.
class CommonGeometry : public Qt3DRender::QGeometry
{
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(
        bool dynamicUpdate READ dynamicUpdate WRITE setDynamicUpdate NOTIFY dynamicUpdateChanged)
    Q_PROPERTY(bool allVertexesColorMode READ allVertexesColorMode WRITE setAllVertexesColorMode
                   NOTIFY allVertexesColorModeChanged)
    Q_PROPERTY(QColor ambientColor READ ambientColor WRITE setAmbientColor)

public:
    explicit CommonGeometry(Qt3DCore::QNode* parent = nullptr, bool dynamicUpdate = true);
    ~CommonGeometry() override;

    void setDataMapped(const std::shared_ptr<LidarDataMapped>& buffer);

    PointcloudContext* context() const { return context_; }
    void setContext(PointcloudContext* context);
    bool dynamicUpdate() const { return dynamicUpdate_; }
    void setDynamicUpdate(bool on);
    bool allVertexesColorMode() const { return colorBuffer_ != nullptr; }
    void setAllVertexesColorMode(bool on);
    QColor ambientColor() const { return ambientColor_; }
    void setAmbientColor(const QColor& color);

public Q_SLOTS:
    // Copies the bound buffer again and updates the counts.
    void onDataUpdated();
    void refresh();

Q_SIGNALS:
    void contextChanged(PointcloudContext* context);
    void dynamicUpdateChanged(bool on);
    void allVertexesColorModeChanged(bool on);
    void dataMappedConnected();

private:
    void copyData();
    void updateAttributes();
    Qt3DRender::QAttribute* colorAttribute() const;

    std::weak_ptr<LidarDataMapped> buffer_;
    PointcloudContext* context_ = nullptr;
    Qt3DRender::QBuffer* vertexBuffer_ = nullptr;
    Qt3DRender::QBuffer* indexBuffer_ = nullptr;
    Qt3DRender::QBuffer* colorBuffer_ = nullptr;
    QColor ambientColor_;
    bool dynamicUpdate_ = true;
    // One connection per signal, whatever the number of refreshes.
    QMetaObject::Connection dataConnectedConnection_;
    QMetaObject::Connection dataUpdatedConnection_;
};
