#pragma once

// Registers the singleton "Utils" and the type "IPv4v6Validator" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerUtilsQmlTypes();
