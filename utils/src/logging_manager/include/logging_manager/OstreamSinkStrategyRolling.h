#pragma once

#include "OstreamSinkStrategy.h"

// Hands lines to the rotating log files, with the channel and the level of
// the record being written; the stream is ignored.
class OstreamSinkStrategyRolling : public OstreamSinkStrategy
{
public:
    OstreamSinkStrategyRolling();
    void output(std::unique_ptr<std::string> line, std::ostream* stream) const override;
    // As output, for a line the caller gives up.
    void write(std::string&& line) const;
    void setLoggerChannel(std::string newChannel) override;
    void setCurrentLogLevel(LogLevel level) override;

private:
    LogLevel currentLevel_ = LogLevel::info;
    std::string channel_;
};
