#include "scene/TavrixRootEntity.h"

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent)
    : Qt3DCore::QEntity(parent)
{
}

TavrixRootEntity::~TavrixRootEntity() = default;
