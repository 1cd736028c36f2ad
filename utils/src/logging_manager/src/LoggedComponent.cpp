/*
 * Holds a component's own copy of the logger that the process-wide manager registers under a name,
 * so a later addLogger for that name does not reach the component.
 */
#include "logging_manager/LoggedComponent.h"

#include "logging_manager/LoggingManager.h"

LoggedComponent::LoggedComponent(const std::string& loggerName)
    : logger(LoggingManager::getInstance().getLogger(loggerName))
{
}

LoggedComponent::LoggedComponent() = default;

LoggedComponent::LoggedComponent(const LoggedComponent& other) = default;

LoggedComponent& LoggedComponent::operator=(const LoggedComponent& other) = default;

LoggedComponent::~LoggedComponent() = default;

void LoggedComponent::setLogger(const Logger& newLogger) { logger = newLogger; }

const Logger& LoggedComponent::getLogger() const { return logger; }
