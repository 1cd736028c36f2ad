#include "logging/UserDataFolder.h"

#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <iostream>

namespace {

const char* const FIRST_CHOICE = "DOWNLOADS";
const char* const FALLBACK = "APPDATA";
// Created one level below the user's configuration folder, which exists.
const char* const CONFIG_SUBFOLDER = "KorvantaTavrixClient";

// An empty value counts as unset: it would put the client's files at "/".
const char* environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

void reportMissing(const char* name, const char* next)
{
    std::cerr << "Environment variable " << name << " doesn't exist" << std::endl;
    std::cerr << "Applying " << next << "..." << std::endl;
}

} // namespace

std::string userDataFolder()
{
    if (const char* downloads = environmentValue(FIRST_CHOICE)) {
        return std::string(downloads) + "/";
    }
    reportMissing(FIRST_CHOICE, FALLBACK);

    if (const char* appData = environmentValue(FALLBACK)) {
        return std::string(appData) + "/";
    }
    reportMissing(FALLBACK, "the user configuration folder");

    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) {
        config = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    }
    return config.toLocal8Bit().toStdString() + "/" + CONFIG_SUBFOLDER + "/";
}
