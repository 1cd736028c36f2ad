#pragma once

// Registers the server context type "PointcloudContext" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerServerContextQmlTypes();
