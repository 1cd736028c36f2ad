/*
 * Returns empty text, so records under this strategy carry no time.
 */
#include "logging_manager/StreamerStrategySyslog.h"

std::string StreamerStrategySyslog::formatTime() { return std::string(); }
