#pragma once

#include <Qt3DCore/QEntity>

class RootMaterials;

// The base of the scene root: it holds the scene's material table, which the
// derived root creates with itself as parent.
class RootEntity : public Qt3DCore::QEntity
{
    Q_OBJECT

public:
    explicit RootEntity(Qt3DCore::QNode* parent = nullptr);
    ~RootEntity() override;

    RootMaterials* materials = nullptr;
};
