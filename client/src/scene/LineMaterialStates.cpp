#include "scene/LineMaterialStates.h"

#include <QVariant>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QLineWidth>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

void prepareLineMaterial(Qt3DRender::QMaterial* material, float lineWidth)
{
    if (!material || material->property("TechnSet").isValid()) {
        return;
    }
    material->setProperty("TechnSet", true);
    // The state lives as long as the material whose passes hold it: owned by
    // the first user's entity it went with that entity, leaving every later
    // user of the shared material without it, and Qt3D's next frame sync
    // reading the freed state when the entity went in the frame it came.
    auto* width = new Qt3DRender::QLineWidth(material);
    width->setValue(lineWidth);
    width->setSmooth(true);
    if (!material->effect()) {
        return;
    }
    for (Qt3DRender::QTechnique* technique : material->effect()->techniques()) {
        const auto passes = technique->renderPasses();
        if (passes.isEmpty()) {
            continue;
        }
        auto* cull = new Qt3DRender::QCullFace(passes.first());
        cull->setMode(Qt3DRender::QCullFace::NoCulling);
        passes.first()->addRenderState(width);
        passes.first()->addRenderState(cull);
    }
}
