#pragma once

#include <Qt3DRender/QGeometry>

#include <QByteArray>
#include <QRect>

namespace Qt3DRender {
class QBuffer;
class QMaterial;
} // namespace Qt3DRender

// The ground grid of the 3-D view: lines at z = 0 every `gridCellSize` metres
// over `viewport`, an even number of cells each way, centred on the
// viewport. The lines are `lineWidth` wide in every pass of `material`.
//
// GUI thread.
class GridGeometry : public Qt3DRender::QGeometry
{
    Q_OBJECT
    Q_PROPERTY(QRect viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(float lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(
        Qt3DRender::QMaterial* material READ material WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(
        float gridCellSize READ gridCellSize WRITE setGridCellSize NOTIFY gridCellSizeChanged)

public:
    explicit GridGeometry(Qt3DCore::QNode* parent = nullptr);
    ~GridGeometry() override;

    QRect viewport() const { return viewport_; }
    void setViewport(const QRect& viewport);
    float lineWidth() const { return lineWidth_; }
    void setLineWidth(float width);
    Qt3DRender::QMaterial* material() const { return material_; }
    void setMaterial(Qt3DRender::QMaterial* material);
    float gridCellSize() const { return gridCellSize_; }
    void setGridCellSize(float size);

    // The line vertices of the current grid: x, y, z floats, two a line.
    const QByteArray& lineVertices() const { return vertices_; }

Q_SIGNALS:
    void viewportChanged();
    void lineWidthChanged(float width);
    void materialChanged(Qt3DRender::QMaterial* material);
    void gridCellSizeChanged();

private:
    // False, grid kept, when the cell size cannot make a grid.
    bool rebuildGrid();

    Qt3DRender::QBuffer* buffer_ = nullptr;
    QByteArray vertices_;
    QRect viewport_;
    float lineWidth_ = 1.0f;
    Qt3DRender::QMaterial* material_ = nullptr;
    float gridCellSize_ = 10.0f;
};
