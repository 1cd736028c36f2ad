/*
 * Keeps line segments as packed floats in a shared buffer and hands that buffer to a geometry
 * drawn with the Lines primitive. The point methods change only the buffer; updateGeometry then
 * passes the change on.
 */
#include "scene/LineEntity.h"

#include "scene/CommonGeometry.h"
#include "scene/LineDataMapped.h"

#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QMaterial>

#include <cstring>

namespace {
constexpr int VERTEX_BYTES = 3 * sizeof(float);
constexpr int SEGMENT_BYTES = 2 * VERTEX_BYTES;
} // namespace

LineEntity::LineEntity(Qt3DCore::QNode* parent) : Qt3DCore::QEntity(parent)
{
    geometry_ = new CommonGeometry(parent, false);
    auto* renderer = new Qt3DRender::QGeometryRenderer(parent);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Lines);
    renderer->setGeometry(geometry_);
    addComponent(renderer);
    resetBuffer();
}

LineEntity::~LineEntity() = default;

void LineEntity::updateGeometry() { geometry_->onDataUpdated(); }

// Needs geometry_ to exist, so the constructor calls it last. The geometry is given the new buffer
// at once, or it would go on reading the old one.
void LineEntity::resetBuffer()
{
    buffer_ = std::make_shared<LineDataMapped>(this);
    geometry_->setDataMapped(buffer_);
}

void LineEntity::writePoint(int vertex, const QVector3D& p)
{
    const float xyz[3] = {p.x(), p.y(), p.z()};
    std::memcpy(buffer_->vertices.data() + vertex * VERTEX_BYTES, xyz, VERTEX_BYTES);
}

void LineEntity::setStart(const QVector3D& p)
{
    // Cuts a longer trail to one segment and keeps the other point if it is already there. Growing
    // from empty leaves the other point uninitialized, so both ends must be set before
    // updateGeometry.
    buffer_->vertices.resize(SEGMENT_BYTES);
    writePoint(0, p);
}

void LineEntity::setEnd(const QVector3D& p)
{
    buffer_->vertices.resize(SEGMENT_BYTES);
    writePoint(1, p);
}

void LineEntity::appendPoint(const QVector3D& p, int maxSegments)
{
    QByteArray& v = buffer_->vertices;
    // With a limit of 2, points a, b, c are stored as ab bc; adding d drops ab and leaves bc cd.
    // The second test makes sure there is a whole segment to remove, even for a limit of zero.
    if (v.size() / SEGMENT_BYTES >= maxSegments && v.size() >= SEGMENT_BYTES) {
        v.remove(0, SEGMENT_BYTES);
    }
    const int count = v.size() / VERTEX_BYTES;
    // The first two points form the first segment as they are; from the third on, each adds two
    // vertices.
    if (count > 1) {
        // The new segment starts where the last one ended. Copied out first:
        // appending may move the array.
        const QByteArray last = v.mid((count - 1) * VERTEX_BYTES, VERTEX_BYTES);
        v.append(last);
    }
    const float xyz[3] = {p.x(), p.y(), p.z()};
    v.append(reinterpret_cast<const char*>(xyz), VERTEX_BYTES);
}

void LineEntity::replaceMaterial(Qt3DRender::QMaterial* material)
{
    for (Qt3DCore::QComponent* component : components()) {
        if (qobject_cast<Qt3DRender::QMaterial*>(component)) {
            removeComponent(component);
            addComponent(material);
            return;
        }
    }
}
