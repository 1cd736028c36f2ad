#include "scene/Tavrix3DShapeZone.h"

Tavrix3DShapeZone::Tavrix3DShapeZone(Qt3DCore::QNode* parent)
    : Qt3DCore::QNode(parent)
{
}

Tavrix3DShapeZone::~Tavrix3DShapeZone() = default;
