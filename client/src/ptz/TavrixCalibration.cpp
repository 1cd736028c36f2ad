#include "ptz/TavrixCalibration.h"

namespace tavrix_ui {

TavrixCalibration* TavrixCalibration::instance()
{
    static TavrixCalibration* const calibration = new TavrixCalibration();
    return calibration;
}

TavrixCalibration::TavrixCalibration() = default;

void TavrixCalibration::updateCalibrationPointA(double x, double y, double z)
{
    pointA_ = QVector3D(float(x), float(y), float(z));
}

void TavrixCalibration::updateCalibrationPointB(double x, double y, double z)
{
    pointB_ = QVector3D(float(x), float(y), float(z));
}

void TavrixCalibration::removeCalibrationSample(int index) { lastRemovedSample_ = index; }

namespace {
TavrixRootEntity* g_rootEntity = nullptr;
}

void TavrixCalibration::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* TavrixCalibration::rootEntity() { return g_rootEntity; }

} // namespace tavrix_ui
