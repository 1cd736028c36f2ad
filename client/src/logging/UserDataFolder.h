#pragma once

#include <string>

// The folder that holds the client's per-user files (logging properties,
// INI settings, camera model cache), always ending in "/".
//
// DOWNLOADS when it is set, else APPDATA, else the client's folder in the
// user's configuration folder (XDG). The environment is read on every call;
// the folder is neither tested nor created here. Falling back to APPDATA is
// told once per process on standard error.
std::string userDataFolder();
