#pragma once

#include "LogStrategy.h"

#include <memory>
#include <string>

// Produces the time text that a Streamer stamps on each record.
class StreamerStrategy
{
public:
    virtual ~StreamerStrategy() = default;
    virtual std::string formatTime() = 0;
};

// syslog and rolling give their own strategies, every other value the logger one.
std::unique_ptr<StreamerStrategy> makeStreamerStrategy(LogStrategy kind);
