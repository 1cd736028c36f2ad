#include "scene/PointcloudGeometry.h"

PointcloudGeometry::PointcloudGeometry(Qt3DCore::QNode* parent)
    : Qt3DRender::QGeometry(parent)
{
}

PointcloudGeometry::~PointcloudGeometry() = default;
