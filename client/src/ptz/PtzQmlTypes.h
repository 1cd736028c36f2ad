#pragma once

// Registers the camera types "PtzCameraControl" and "CameraConfigUpdateEntry" and the
// singletons "CalibrationCtxt" and "CameraDevInfo" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerPtzQmlTypes();
