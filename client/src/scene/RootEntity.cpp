/*
 * Passes the parent on; materials stays null until set elsewhere.
 */
#include "scene/RootEntity.h"

RootEntity::RootEntity(Qt3DCore::QNode* parent) : QEntity(parent) {}

RootEntity::~RootEntity() = default;
