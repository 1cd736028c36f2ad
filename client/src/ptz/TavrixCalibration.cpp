#include "ptz/TavrixCalibration.h"

namespace tavrix_ui {

TavrixCalibration* TavrixCalibration::instance()
{
    static TavrixCalibration* const calibration = new TavrixCalibration();
    return calibration;
}

TavrixCalibration::TavrixCalibration() = default;

namespace {
TavrixRootEntity* g_rootEntity = nullptr;
}

void TavrixCalibration::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* TavrixCalibration::rootEntity() { return g_rootEntity; }

} // namespace tavrix_ui
