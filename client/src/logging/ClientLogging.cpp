#include "logging/ClientLogging.h"

#include "logging/UserDataFolder.h"

#include <logging_manager/LoggingManager.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {
const char* const PROPERTIES_FILE = "tavrix.client.logging.properties";
} // namespace

void setupLogging()
{
    namespace fs = std::filesystem;

    LoggingManager& manager = LoggingManager::getInstance();
    manager.setLogger(manager.getLogger(CLIENT_LOGGER));

    const std::string folder = userDataFolder();
    const std::string path = folder + PROPERTIES_FILE;

    bool present = false;
    if (fs::exists(folder)) {
        present = fs::exists(path);
    } else {
        // With its parents: a new account may have no ~/.config yet, and the
        // settings, the camera model cache and a log file go here.
        try {
            if (!fs::create_directories(folder)) {
                std::cerr << "Failed to create folder:" << folder << std::endl;
            }
        } catch (const std::exception& e) {
            std::cerr << "Exception occurred while trying to create folder " << folder << ":"
                      << e.what() << std::endl;
        }
    }

    std::cout << "Logging config file " << path << std::endl;

    if (present) {
        std::ifstream file(path);
        if (file.is_open()) {
            manager.loadProperties(file);
        }
    }
}
