#pragma once

#include "LogLevel.h"
#include "LogStrategy.h"

#include <memory>
#include <ostream>
#include <string>

// How a sink writes one finished line.
class OstreamSinkStrategy
{
public:
    virtual ~OstreamSinkStrategy() = default;
    // Takes ownership of the line; stream may be null.
    virtual void output(std::unique_ptr<std::string> line, std::ostream* stream) const = 0;
    virtual void setLoggerChannel(std::string channel);
    virtual void setCurrentLogLevel(LogLevel level);
};

// syslog and rolling give their own strategies, every other value the logger one.
std::unique_ptr<OstreamSinkStrategy> makeOstreamSinkStrategy(LogStrategy kind);
