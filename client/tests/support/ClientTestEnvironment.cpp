/*
 * Sets both folder variables first, so the client objects' construction already sees the temporary
 * folder.
 */
#include "ClientTestEnvironment.h"

ClientTestEnvironment::ClientTestEnvironment()
{
    qputenv("DOWNLOADS", userFolder_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", userFolder_.path().toLocal8Bit());
    objects_ = std::make_unique<ClientObjects>();
}
