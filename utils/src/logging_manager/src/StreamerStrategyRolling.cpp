/*
 * Returns UTC time text cached per second in its own members.
 */
#include "logging_manager/StreamerStrategyRolling.h"

#include "UtcTime.h"

std::string StreamerStrategyRolling::formatTime() { return formatUtcNow(lastSecond_, lastText_); }
