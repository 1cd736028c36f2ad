#pragma once

#include <Qt3DCore/QEntity>

// Placeholder of the scene root: registered as the QML type "RootEntity",
// adds nothing to a scene. The 3-D scene subsystem replaces this class in
// place.
class TavrixRootEntity : public Qt3DCore::QEntity
{
    Q_OBJECT

public:
    explicit TavrixRootEntity(Qt3DCore::QNode* parent = nullptr);
    ~TavrixRootEntity() override;
};
