#include "scene/LineMaterialStates.h"

#include <QVariant>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QLineWidth>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

void prepareLineMaterial(Qt3DRender::QMaterial* material, float lineWidth,
                         Qt3DCore::QNode* stateParent)
{
    if (!material || material->property("TechnSet").isValid()) {
        return;
    }
    material->setProperty("TechnSet", true);
    auto* width = new Qt3DRender::QLineWidth(stateParent);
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
