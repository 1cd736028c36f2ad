#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVector3D>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QNode>

namespace Qt3DCore {
class QComponent;
class QEntity;
class QTransform;
} // namespace Qt3DCore
namespace Qt3DRender {
class QAbstractTexture;
class QLayer;
} // namespace Qt3DRender

class TavrixPolygonEditor;

// The base of everything the scene draws besides the cloud, the grid and
// plain lines: one object per drawn thing, holding its first entity (built
// under the scene root) and its material key.
//
// GUI thread only. The destructor takes the entity out of the frames drawn
// from then on and asks it to delete itself later.
class Tavrix3DShape : public Qt3DCore::QNode
{
public:
    Tavrix3DShape();
    ~Tavrix3DShape() override;

    // Pushes the shape's buffers to its geometries.
    virtual void commitGeometry();
    // Stores key when it differs.
    virtual void setMaterial(const QString& key, bool apply);
    virtual bool canCommitGeometry();
    // The root's opaque layer for a surface, its line layer otherwise.
    virtual Qt3DRender::QLayer* layerFor(bool surface);

    // How keepScreenSize sizes a thing in the perspective projection: by the
    // factor alone (the world axis), or as the top (orthographic) view shows
    // it (a name, a sensor's marker).
    enum class PerspectiveSize { Factor, TopView };

    // Keeps transform at a constant size on screen, standing at position:
    // in the orthographic projection factor times a seventh of the view's
    // width; in the perspective one, along the ray to position near the far
    // plane, the factor or the top view's size on screen. centre is the point
    // of the thing, in its own units, that stands over position (its origin
    // when null): an offset in the world's units would not shrink and grow
    // with the thing.
    void keepScreenSize(const QVector3D& position, float factor, Qt3DCore::QTransform* transform,
                        PerspectiveSize perspective = PerspectiveSize::Factor,
                        const QVector3D& centre = QVector3D());

    Qt3DCore::QEntity* entity() const { return entity_; }
    const QString& key() const { return key_; }
    // The scene root the parts are built under; null before.
    TavrixPolygonEditor* root() const { return root_; }

protected:
    // Builds the shape's entity under root as a textured mesh (meshSource,
    // texture when any) with a transform, in the root's line layer, and keeps
    // it at a constant size on screen (factor and perspective, standing at
    // *position, which must outlive the shape's connections) whenever the
    // camera turns or its projection changes. Returns the transform, not yet
    // scaled.
    Qt3DCore::QTransform* buildScreenSizedMesh(TavrixPolygonEditor* root, const QString& meshSource,
                                               Qt3DRender::QAbstractTexture* texture,
                                               const QVector3D* position, float factor,
                                               PerspectiveSize perspective);

    // Takes node out of the frames drawn from now on and asks it to delete
    // itself later: a frame prepared before the event loop deletes it would
    // still draw it (a label beside no box, the box of a track gone).
    static void retire(Qt3DCore::QNode* node);

    // Hides the entity without taking it out of the scene tree: parking moves
    // its components, in order, into parked; unparking adds them back.
    void parkComponents(QList<Qt3DCore::QComponent*>& parked, bool park);

    // Guarded: the root may delete the entities first.
    QPointer<Qt3DCore::QEntity> entity_;
    QString key_;
    TavrixPolygonEditor* root_ = nullptr;
};
