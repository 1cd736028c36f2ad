#pragma once

#include <Qt3DCore/QNode>

// Placeholder of a zone's shape in the 3-D view: registered as the QML type
// "ZoneShape", draws nothing. The 3-D scene subsystem replaces this class in
// place.
class Tavrix3DShapeZone : public Qt3DCore::QNode {
    Q_OBJECT

public:
    explicit Tavrix3DShapeZone(Qt3DCore::QNode* parent = nullptr);
    ~Tavrix3DShapeZone() override;
};
