#pragma once

namespace Qt3DRender {
class QMaterial;
}

// Gives material's first render pass of every technique a smooth line width
// and no face culling, once per material: the dynamic property "TechnSet"
// marks a prepared material, so the width of the first user holds for all.
// The line-width state belongs to the material: a user's entity may go while
// the shared material stays.
void prepareLineMaterial(Qt3DRender::QMaterial* material, float lineWidth);
