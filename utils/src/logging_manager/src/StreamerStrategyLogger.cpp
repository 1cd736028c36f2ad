#include "logging_manager/StreamerStrategyLogger.h"

#include "UtcTime.h"

#include <ctime>

std::string StreamerStrategyLogger::formatTime()
{
    const std::int64_t now = std::time(nullptr);
    if (now != lastSecond) {
        lastText = formatUtc(static_cast<std::time_t>(now));
        lastSecond = now;
    }
    return lastText;
}
