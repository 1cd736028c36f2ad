#pragma once

// Registers the server list and settings models "ServerInfoModel",
// "SettingsModel" and "SimplifiedSettingsModel" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerServerConfigQmlTypes();
