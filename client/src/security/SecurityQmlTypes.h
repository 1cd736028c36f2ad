#pragma once

// Registers the singletons "HTTP_Client", "CredentialRules" and "SecuredSensors" of the QML
// module "Korvanta" 1.0.
// Called by registerQmlTypes().
void registerSecurityQmlTypes();
