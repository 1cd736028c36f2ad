#pragma once

// Registers the zone singletons "CounterLineContext" and "Zone" (and the meta-type
// "Zone::Type") of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerZonesQmlTypes();
