#pragma once

#include "scene/TavrixPolygonEditor.h"

#include <QRect>

class Tavrix3DMaterials;

namespace Qt3DRender {
class QViewport;
}

// The root of the 3-D scene (QML "RootEntity", under the view's Scene3D):
// everything native code adds to the scene hangs below it. It registers
// itself with the models that place entities in the scene, creates the
// material table and finds the camera, layers and viewport that QML declares.
//
// Built so far: construction, the material table, the scene object lookup and
// viewportPixelRect. Still to come in this class: tracked objects, sensor
// origins, the world axis and the PTZ camera fields of view.
//
// GUI thread only.
class TavrixRootEntity : public TavrixPolygonEditor
{
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context READ serverContext WRITE setServerContext)
    Q_PROPERTY(bool trackIdShow READ trackIdShow WRITE setTrackIdShow NOTIFY trackIdShowChanged)
    Q_PROPERTY(Tavrix3DMaterials* qt3DMaterials READ qt3DMaterials CONSTANT)

public:
    explicit TavrixRootEntity(Qt3DCore::QNode* parent = nullptr);
    ~TavrixRootEntity() override;

    // Fills, in this order, each of viewport, camera and the layers
    // "textLayer", "lineLayer", "transparentLayer", "opaqueLayer" that is
    // still null, from the root's descendants.
    void findSceneObjects() override;

    // The viewport's size in pixels; a null rectangle, with a warning, while
    // the viewport or the server context is missing.
    QRect viewportPixelRect() const;

    Tavrix3DMaterials* qt3DMaterials() const;

    bool trackIdShow() const { return trackIdShow_; }
    void setTrackIdShow(bool show);

    Qt3DRender::QViewport* viewport = nullptr;

Q_SIGNALS:
    void trackIdShowChanged(bool show);

private:
    bool trackIdShow_ = false;
};
