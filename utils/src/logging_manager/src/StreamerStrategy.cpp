/*
 * Gives the caller a new, owned time-text strategy for a kind; an unlisted value falls back to the
 * logger one instead of failing.
 */
#include "logging_manager/StreamerStrategy.h"

#include "logging_manager/StreamerStrategyLogger.h"
#include "logging_manager/StreamerStrategyRolling.h"
#include "logging_manager/StreamerStrategySyslog.h"

std::unique_ptr<StreamerStrategy> makeStreamerStrategy(LogStrategy kind)
{
    switch (kind) {
    case LogStrategy::syslog: return std::make_unique<StreamerStrategySyslog>();
    case LogStrategy::rolling: return std::make_unique<StreamerStrategyRolling>();
    default: return std::make_unique<StreamerStrategyLogger>();
    }
}
