#include "scene/TavrixRootEntity.h"

#include "ptz/TavrixCalibration.h"
#include "server_config/SimplifiedSettingsModel.h"
#include "server_context/PointcloudContext.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent)
    : RootEntity(parent)
{
    // The models that place their own entities in the scene or reach the
    // zone editor find the root through these registrations.
    tavrix_ui::ZoneBackend::set_rootEntity(this);
    tavrix_ui::TavrixCounterLines::set_rootEntity(this);
    tavrix_ui::TavrixCalibration::set_rootEntity(this);
    SimplifiedSettingsModel::set_rootEntity(this);
}

TavrixRootEntity::~TavrixRootEntity() = default;
