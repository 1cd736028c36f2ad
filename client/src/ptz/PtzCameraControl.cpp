#include "ptz/PtzCameraControl.h"

namespace tavrix_ui {

PtzCameraControl::PtzCameraControl(QObject* parent) : QObject(parent) {}

PtzCameraControl::~PtzCameraControl() = default;

} // namespace tavrix_ui
