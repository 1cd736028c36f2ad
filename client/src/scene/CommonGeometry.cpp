#include "scene/CommonGeometry.h"

CommonGeometry::CommonGeometry(Qt3DCore::QNode* parent)
    : Qt3DRender::QGeometry(parent)
{
}

CommonGeometry::~CommonGeometry() = default;
