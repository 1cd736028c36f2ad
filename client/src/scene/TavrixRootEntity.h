#pragma once

#include "scene/RootEntity.h"

class PointcloudContext;

// Placeholder of the scene root: registered as the QML type "RootEntity",
// adds nothing to a scene. It stores only the properties the 3-D view and
// the main form bind today. The 3-D scene subsystem replaces this class in
// place.
class TavrixRootEntity : public RootEntity {
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context MEMBER context_ NOTIFY contextChanged)
    Q_PROPERTY(bool existingZoneOpen MEMBER existingZoneOpen_ NOTIFY existingZoneOpenChanged)
    Q_PROPERTY(bool zoneOpenMode MEMBER zoneOpenMode_ NOTIFY zoneOpenModeChanged)
    Q_PROPERTY(bool zoneSelect MEMBER zoneSelect_ NOTIFY zoneSelectChanged)

public:
    explicit TavrixRootEntity(Qt3DCore::QNode* parent = nullptr);
    ~TavrixRootEntity() override;

Q_SIGNALS:
    void contextChanged();
    void existingZoneOpenChanged();
    void zoneOpenModeChanged();
    void zoneSelectChanged();

private:
    PointcloudContext* context_ = nullptr;
    bool existingZoneOpen_ = false;
    bool zoneOpenMode_ = false;
    bool zoneSelect_ = false;
};
