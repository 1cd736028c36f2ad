#pragma once

// Sets up the client's logging once, after the application object exists:
// makes "TavrixClient" the logging manager's own logger and loads
// "tavrix.client.logging.properties" from the user data folder when it is
// there (creating the folder when it is missing).
//
// The process keeps the terminal it was started from: on Linux there is no
// console of its own to create, detach or hide.
//
// Throws what the properties loader or the file system throws; the caller
// reports it to the operator.
void setupLogging();

// The client's own logger, where Qt's messages go too.
inline constexpr const char* CLIENT_LOGGER = "TavrixClient";
