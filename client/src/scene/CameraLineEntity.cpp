/*
 * Adds nothing to construction but the fixed last argument 2 for the base class.
 */
#include "scene/CameraLineEntity.h"

CameraLineEntity::CameraLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent,
                                   const QString& key)
    : OwnColorLineEntity(root, parent, key, 2)
{
}

CameraLineEntity::~CameraLineEntity() = default;
