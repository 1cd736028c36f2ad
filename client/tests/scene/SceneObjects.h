#pragma once

#include <Qt3DCore/QNode>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>

namespace scene_test {

// What the 3-D view declares and the scene root finds by name, for tests and
// benchmarks without the view: the four layers and an orthographic camera,
// under root.
inline Qt3DRender::QCamera* addSceneObjects(Qt3DCore::QNode* root)
{
    for (const char* name : {"opaqueLayer", "transparentLayer", "lineLayer", "textLayer"}) {
        auto* layer = new Qt3DRender::QLayer(root);
        layer->setObjectName(QLatin1String(name));
    }
    auto* camera = new Qt3DRender::QCamera(root);
    camera->setProjectionType(Qt3DRender::QCameraLens::OrthographicProjection);
    return camera;
}

} // namespace scene_test
