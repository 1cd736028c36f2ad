#pragma once

#include "Logger.h"

#include <string>

// Base of every class that logs: holds the class's logger, fetched by name
// from the process-wide manager when the component is built.
class LoggedComponent
{
public:
    explicit LoggedComponent(const std::string& loggerName);
    LoggedComponent();
    LoggedComponent(const LoggedComponent& other);
    LoggedComponent& operator=(const LoggedComponent& other);
    virtual ~LoggedComponent();

    virtual void setLogger(const Logger& newLogger);
    virtual const Logger& getLogger() const;

protected:
    Logger logger;
};
