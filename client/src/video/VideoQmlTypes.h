#pragma once

// Registers the creatable QML types "VideoSurface" and "VideoOutput" of
// "Korvanta" 1.0.
void registerVideoQmlTypes();
