#pragma once

// Registers every native type and singleton of the QML module "Korvanta" 1.0,
// the QML-file singletons Theme and PTZCameraViewHost and the video types.
// Call once, on the main thread, after the UI message board exists and before
// the application object and the QML engine are created. The singletons stay
// owned by native code: the engine never deletes them.
void registerQmlTypes();
