/*
 * Returns the UTC time text, formatted again only when the second changes.
 */
#include "logging_manager/StreamerStrategyLogger.h"

#include "UtcTime.h"

std::string StreamerStrategyLogger::formatTime() { return formatUtcNow(lastSecond_, lastText_); }
