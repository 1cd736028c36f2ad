#pragma once

// Registers the creatable QML types "VideoSurface" and "VideoOutput" of
// "Korvanta" 1.0. Placeholder of the video subsystem's registration, which
// replaces it in place.
void registerVideoQmlTypes();
