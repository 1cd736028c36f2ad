/*
 * Builds a line entity whose material is looked up by key, with the unknown class's outline as the
 * fallback, and adds the opaque layer if the root has one. The root's scene objects are looked up
 * first, because the materials and the layer are read from it afterwards.
 */
#include "scene/OwnColorLineEntity.h"

#include "scene/LineMaterialStates.h"
#include "scene/Tavrix3DMaterials.h"
#include "scene/TavrixPolygonEditor.h"

#include <tavrix_types/Classification.h>

#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMaterial>
#include <QtDebug>

OwnColorLineEntity::OwnColorLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent,
                                       const QString& key, int lineWidth)
    : LineEntity(parent)
{
    root->findSceneObjects();
    auto* table = static_cast<Tavrix3DMaterials*>(root->materials);
    Qt3DRender::QMaterial* material = table->shapeMaterial(key, Tavrix3DMaterials::Outline, false);
    if (!material) {
        qWarning().noquote() << "No material found for shape type" << '"' + key + '"' << "outline";
        material = table->classMaterial(korvanta::tavrix::Classification::unknown,
                                        Tavrix3DMaterials::Outline, true);
    }
    // Accepts null, so it may come before the test. It runs before the material is attached, and a
    // material that is already prepared keeps its earlier line width.
    prepareLineMaterial(material, float(lineWidth));
    if (material) {
        addComponent(material);
    }
    if (root->opaqueLayer) {
        addComponent(root->opaqueLayer);
    }
}

OwnColorLineEntity::~OwnColorLineEntity() = default;
