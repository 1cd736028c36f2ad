#pragma once

#include "scene/Tavrix3DShape.h"

#include <QList>
#include <QPointer>
#include <QVector3D>

namespace Qt3DCore {
class QComponent;
class QTransform;
} // namespace Qt3DCore

// The textured globe with the three coordinate axes that marks the origin of
// the world frame, kept at a constant size on screen whatever the zoom. It is
// built the first time it is shown; afterwards hiding parks its components
// (the entity stays in the tree) and showing gives them back in the same
// order, so the mesh is loaded once.
//
// GUI thread only; the rescaling after camera changes is queued to it. All
// world axes of the process share one texture loader.
class TavrixWorldAxis : public Tavrix3DShape
{
public:
    TavrixWorldAxis();
    ~TavrixWorldAxis() override;

    // The shared texture loader, created with root as parent (it goes with
    // the root).
    static void createTextureLoader(TavrixPolygonEditor* root);
    // Creates the globe entity under root, shown.
    void build(TavrixPolygonEditor* root);
    void setVisible(bool show);

    bool hasEntity() const { return transform_ != nullptr; }
    bool isVisible() const { return visible_; }
    Qt3DCore::QTransform* transform() const { return transform_; }
    QVector3D position() const { return position_; }
    const QList<Qt3DCore::QComponent*>& parkedComponents() const { return parked_; }

private:
    void rescale();

    QPointer<Qt3DCore::QTransform> transform_;
    QVector3D position_;
    QList<Qt3DCore::QComponent*> parked_;
    bool visible_ = false;
};
