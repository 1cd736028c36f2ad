#pragma once

#include <QVector3D>
#include <Qt3DCore/QEntity>

#include <memory>

class CommonGeometry;
class LineDataMapped;

namespace Qt3DRender {
class QMaterial;
}

// A straight line or a trail in the 3-D view: line segments (pairs of
// points) in a LineDataMapped buffer, drawn through a CommonGeometry. The
// geometry and renderer are children of the parent node, so they stay until
// that goes.
//
// GUI thread only.
class LineEntity : public Qt3DCore::QEntity
{
    Q_OBJECT

public:
    explicit LineEntity(Qt3DCore::QNode* parent);
    ~LineEntity() override;

    // Copies the buffer into the geometry and recounts.
    virtual void updateGeometry();
    // Replaces the buffer by a new empty one (the trail is discarded).
    virtual void resetBuffer();

    // The first or second point of a single segment; callers then run
    // updateGeometry.
    void setStart(const QVector3D& p);
    void setEnd(const QVector3D& p);
    // Extends a trail by p, dropping the oldest segment once maxSegments are
    // stored; callers then run updateGeometry.
    void appendPoint(const QVector3D& p, int maxSegments);

    // Puts material in place of the first material component; nothing
    // without one.
    void replaceMaterial(Qt3DRender::QMaterial* material);

    CommonGeometry* geometry() const { return geometry_; }
    const std::shared_ptr<LineDataMapped>& buffer() const { return buffer_; }

private:
    void writePoint(int vertex, const QVector3D& p);

    CommonGeometry* geometry_ = nullptr;
    std::shared_ptr<LineDataMapped> buffer_;
};
