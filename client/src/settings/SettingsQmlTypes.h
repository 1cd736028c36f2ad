#pragma once

// Registers the visualizer settings singleton "UISettings" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerSettingsQmlTypes();
