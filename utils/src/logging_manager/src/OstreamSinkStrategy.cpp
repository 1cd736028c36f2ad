/*
 * Builds the output strategy for a kind. The base setters ignore their argument, so a strategy
 * overrides them only if it needs a channel or level.
 */
#include "logging_manager/OstreamSinkStrategy.h"

#include "logging_manager/OstreamSinkStrategyLogger.h"
#include "logging_manager/OstreamSinkStrategyRolling.h"
#include "logging_manager/OstreamSinkStrategySyslog.h"

void OstreamSinkStrategy::setLoggerChannel(std::string) {}

void OstreamSinkStrategy::setCurrentLogLevel(LogLevel) {}

std::unique_ptr<OstreamSinkStrategy> makeOstreamSinkStrategy(LogStrategy kind)
{
    switch (kind) {
    case LogStrategy::syslog: return std::make_unique<OstreamSinkStrategySyslog>();
    case LogStrategy::rolling: return std::make_unique<OstreamSinkStrategyRolling>();
    // A value outside the enum ends up here too.
    default: return std::make_unique<OstreamSinkStrategyLogger>();
    }
}
