#pragma once

// Registers every native type and singleton of the QML module "Korvanta" 1.0,
// one feature folder after the other (each folder's register<Feature>QmlTypes),
// and the QML-file singletons Theme and PTZCameraViewHost. Called once by
// ClientObjects, on the GUI thread, before a QML engine loads a screen. The
// singletons stay owned by native code: the engine never deletes them.
void registerQmlTypes();
