// The world axis of TavrixRootEntity.
#include "scene/TavrixRootEntity.h"

void TavrixRootEntity::setWorldAxis3dShow(bool show)
{
    const bool changed = show != worldAxis3dShow_;
    worldAxis3dShow_ = show;
    // Built on the first show only. Hiding before that builds nothing, and setVisible ignores an
    // axis without an entity.
    if (show && !worldAxis.hasEntity()) {
        worldAxis.build(this);
    }
    worldAxis.setVisible(show);
    if (changed) {
        Q_EMIT worldAxis3dShowChanged(show);
    }
}
