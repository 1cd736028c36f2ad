#pragma once

// Registers the 3-D scene types "PointcloudGeometry", "CommonGeometry", "GridGeometry",
// "RootEntity", "ColorItem" and "ZoneShape" and the singleton "ColorPickerModel" of the QML module
// "Korvanta" 1.0, and keeps the set-up of new Qt3D nodes on the GUI thread (NodeSetUpThread.h).
// Called by registerQmlTypes().
void registerSceneQmlTypes();
