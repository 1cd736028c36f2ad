#pragma once

namespace Qt3DCore {
class QNode;
}
namespace Qt3DRender {
class QMaterial;
}

// Gives material's first render pass of every technique a smooth line width
// and no face culling, once per material: the dynamic property "TechnSet"
// marks a prepared material, so the width of the first user holds for all.
// The line-width state is created with stateParent as Qt parent.
void prepareLineMaterial(Qt3DRender::QMaterial* material, float lineWidth,
                         Qt3DCore::QNode* stateParent);
