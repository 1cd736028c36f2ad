#include "logging/UserDataFolder.h"

#include <QStandardPaths>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace {

const char* const FIRST_CHOICE = "DOWNLOADS";
const char* const FALLBACK = "APPDATA";
// Below the user's configuration folder, which may not exist yet.
const char* const CONFIG_SUBFOLDER = "KorvantaTavrixClient";

// An empty value counts as unset: it would put the client's files at "/".
const char* environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// Every part of the client asks for the folder, dozens of times a session:
// the notice is printed the first time only.
void reportMissing(const char* name, const char* next)
{
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) {
        return;
    }
    std::cerr << "Environment variable " << name << " doesn't exist" << std::endl;
    std::cerr << "Applying " << next << "..." << std::endl;
}

} // namespace

std::string userDataFolder()
{
    if (const char* downloads = environmentValue(FIRST_CHOICE)) {
        return std::string(downloads) + "/";
    }
    if (const char* appData = environmentValue(FALLBACK)) {
        reportMissing(FIRST_CHOICE, FALLBACK);
        return std::string(appData) + "/";
    }

    // Where neither is set, as on most Linux desktops, the user configuration
    // folder is the usual place and needs no notice.
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) {
        config = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    }
    return config.toLocal8Bit().toStdString() + "/" + CONFIG_SUBFOLDER + "/";
}
