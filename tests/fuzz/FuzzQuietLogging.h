#pragma once

// Fuzz targets of code that logs: records go nowhere, so that millions of
// runs neither flood the terminal nor spend their time in the sinks.

#include <logging_manager/LoggingManager.h>

namespace korvanta {
namespace fuzz {

inline bool quietLogging()
{
    LoggingManager::getInstance().clearSinks();
    return true;
}

} // namespace fuzz
} // namespace korvanta
