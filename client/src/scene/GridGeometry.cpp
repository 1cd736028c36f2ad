#include "scene/GridGeometry.h"

GridGeometry::GridGeometry(Qt3DCore::QNode* parent)
    : Qt3DRender::QGeometry(parent)
{
}

GridGeometry::~GridGeometry() = default;
