#pragma once

// Registers the status bar singleton "StatusBarMessageModel" of the QML module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerMessagesQmlTypes();
