#pragma once

#include <Qt3DRender/QGeometry>

// Placeholder of the 3-D scene's geometry: registered as a QML type, holds no
// vertices. The 3-D scene subsystem replaces this class in place.
class GridGeometry : public Qt3DRender::QGeometry
{
    Q_OBJECT

public:
    explicit GridGeometry(Qt3DCore::QNode* parent = nullptr);
    ~GridGeometry() override;
};
