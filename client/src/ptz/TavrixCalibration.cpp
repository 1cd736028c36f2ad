#include "ptz/TavrixCalibration.h"

namespace tavrix_ui {

TavrixCalibration* TavrixCalibration::instance()
{
    static TavrixCalibration* const calibration = new TavrixCalibration();
    return calibration;
}

TavrixCalibration::TavrixCalibration() = default;

} // namespace tavrix_ui
