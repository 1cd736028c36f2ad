/*
 * Sets up a line with one colour for all its vertices, whose material and layer come from outside.
 */
#include "scene/SharedColorLineEntity.h"

#include "scene/CommonGeometry.h"
#include "scene/TavrixPolygonEditor.h"

#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMaterial>

SharedColorLineEntity::SharedColorLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent,
                                             Qt3DRender::QMaterial* material)
    : LineEntity(parent)
{
    root->findSceneObjects();
    geometry()->setAllVertexesColorMode(true);
    // A null material is allowed: the line then starts without one, as it does without a layer
    // when lineLayer is null.
    if (material) {
        addComponent(material);
    }
    if (root->lineLayer) {
        addComponent(root->lineLayer);
    }
    // Bound again so that the geometry sizes the colours for the new mode.
    resetBuffer();
}

SharedColorLineEntity::~SharedColorLineEntity() = default;
