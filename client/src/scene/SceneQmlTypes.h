#pragma once

// Registers the 3-D scene types "PointcloudGeometry", "CommonGeometry", "GridGeometry",
// "RootEntity", "ColorItem" and "ZoneShape" and the singleton "ColorPickerModel" of the QML module
// "Korvanta" 1.0. Called by registerQmlTypes().
void registerSceneQmlTypes();
