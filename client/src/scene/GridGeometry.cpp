/*
 * Builds a flat grid as pairs of line end points and sets the line width on the passes of a
 * material. A new viewport or cell size goes through rebuildGrid, which works out the extent,
 * fills a byte array and replaces the buffer data and the position attribute together. Nothing is
 * built until a valid viewport has been set. Material, width and parent changes all end in
 * setLineWidth, which stores the width but reaches the passes only once there is a material with
 * an effect and the parent is a QGeometryRenderer.
 */
#include "scene/GridGeometry.h"

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QLineWidth>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

#include <QLoggingCategory>

#include <cmath>
#include <limits>

using Qt3DRender::QAttribute;

namespace {

Q_LOGGING_CATEGORY(gridLog, "tavrix.scene.grid")

// More lines than this would not fit the 32-bit vertex count of an attribute
// nor memory; such a cell size is refused like a non-positive one.
constexpr double MAX_LINES_EACH_WAY = 1.0e6;

// Rounds up to a whole number and then to an even one: 9.5 gives 10, 10.2 gives 11 and so 12.
// Callers must bound the value first, since the conversion to int is undefined outside its range.
int evenCeil(double value)
{
    int count = static_cast<int>(std::ceil(value));
    return count % 2 != 0 ? count + 1 : count;
}

} // namespace

GridGeometry::GridGeometry(Qt3DCore::QNode* parent) : QGeometry(parent)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    buffer_ = new Qt3DRender::QBuffer(Qt3DRender::QBuffer::VertexBuffer, this);
    QT_WARNING_POP
    // QML may set the material before the renderer adopts the geometry.
    connect(this, &Qt3DCore::QNode::parentChanged, this, [this] {
        if (material_) {
            setLineWidth(lineWidth_);
        }
    });
}

GridGeometry::~GridGeometry() = default;

void GridGeometry::setViewport(const QRect& viewport)
{
    if (!viewport.isValid() || viewport == viewport_) {
        return;
    }
    viewport_ = viewport;
    rebuildGrid();
    Q_EMIT viewportChanged();
}

void GridGeometry::setGridCellSize(float size)
{
    gridCellSize_ = size;
    // A size set before the viewport is only stored, without a signal; the first valid viewport
    // then builds the grid with it.
    if (viewport_.isValid()) {
        rebuildGrid();
        Q_EMIT gridCellSizeChanged();
    }
}

void GridGeometry::setMaterial(Qt3DRender::QMaterial* material)
{
    Qt3DRender::QMaterial* previous = material_;
    material_ = material;
    Q_EMIT materialChanged(material);
    if (material != previous) {
        setLineWidth(lineWidth_);
    }
}

void GridGeometry::setLineWidth(float width)
{
    lineWidth_ = width;
    auto* renderer = qobject_cast<Qt3DRender::QGeometryRenderer*>(parent());
    if (!material_ || !renderer || !material_->effect()) {
        return;
    }
    for (Qt3DRender::QTechnique* technique : material_->effect()->techniques()) {
        for (Qt3DRender::QRenderPass* pass : technique->renderPasses()) {
            auto* state = new Qt3DRender::QLineWidth(renderer);
            state->setValue(width);
            state->setSmooth(true);
            pass->addRenderState(state);
        }
    }
    Q_EMIT lineWidthChanged(width);
}

bool GridGeometry::rebuildGrid()
{
    const double cell = gridCellSize_;
    const double width = viewport_.width();
    const double height = viewport_.height();
    // Checked before evenCeil, so its int conversion stays in range. At the limit there are
    // 2,000,002 lines of 24 bytes each, so the byte count below still fits an int.
    if (!std::isfinite(cell) || cell <= 0.0 || width / cell > MAX_LINES_EACH_WAY ||
        height / cell > MAX_LINES_EACH_WAY) {
        qCWarning(gridLog) << "grid cell size" << gridCellSize_ << "makes no grid over" << viewport_
                           << "; the previous grid stays";
        return false;
    }
    const float c = gridCellSize_;
    const int columns = evenCeil(width / cell);
    const int rows = evenCeil(height / cell);
    // An even count puts half the cells on each side of the centre. QRect::right() is left + width
    // - 1, so a viewport from 0 with width 95 has its centre at 47; with cell size 10 it gets 10
    // columns, from x0 = -3 to x1 = 97.
    const float x0 =
        static_cast<float>(viewport_.right() + viewport_.left()) * 0.5f - (columns / 2) * c;
    const float y0 =
        static_cast<float>(viewport_.bottom() + viewport_.top()) * 0.5f - (rows / 2) * c;
    const float x1 = x0 + columns * c;
    const float y1 = y0 + rows * c;

    // One line more than there are cells each way: 10 columns and 4 rows take 11 + 5 = 16 lines,
    // or 32 vertices in 384 bytes. The two loops below must write exactly this many, as the array
    // is uninitialized.
    const int lines = columns + rows + 2;
    QByteArray data(lines * 2 * 3 * static_cast<int>(sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(data.data());
    auto put = [&out](float x, float y) {
        *out++ = x;
        *out++ = y;
        *out++ = 0.0f;
    };
    float x = x0;
    for (int i = 0; i <= columns; ++i, x += c) {
        put(x, y0);
        put(x, y1);
    }
    float y = y0;
    for (int j = 0; j <= rows; ++j, y += c) {
        put(x0, y);
        put(x1, y);
    }

    // attributes() returns a list of its own, so removing from the geometry does not disturb the
    // loop.
    for (QAttribute* attribute : attributes()) {
        removeAttribute(attribute);
        attribute->deleteLater();
    }
    vertices_ = data;
    buffer_->setData(vertices_);
    // The count is in vertices, two a line; 12 is the stride of three packed floats.
    addAttribute(new QAttribute(buffer_, QAttribute::defaultPositionAttributeName(),
                                QAttribute::Float, 3, static_cast<uint>(2 * lines), 0, 12, this));
    return true;
}
