#include "scene/TavrixRootEntity.h"

#include "server_context/PointcloudContext.h"

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent)
    : RootEntity(parent)
{
}

TavrixRootEntity::~TavrixRootEntity() = default;
