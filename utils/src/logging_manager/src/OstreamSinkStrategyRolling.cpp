#include "logging_manager/OstreamSinkStrategyRolling.h"

#include "BoostLogGlobal.h"

#include <boost/log/core/record.hpp>
#include <boost/log/keywords/channel.hpp>
#include <boost/log/keywords/severity.hpp>
#include <boost/log/sources/record_ostream.hpp>

OstreamSinkStrategyRolling::OstreamSinkStrategyRolling()
{
    // Builds the process-wide logger now, while Boost.Log is fully alive: its
    // first use must not fall into process exit.
    lg();
}

void OstreamSinkStrategyRolling::output(std::unique_ptr<std::string> line, std::ostream*) const
{
    if (!line) {
        return;
    }
    RollingLogger& logger = lg();
    boost::log::record record = logger.open_record(
        (boost::log::keywords::severity = currentLevel_, boost::log::keywords::channel = channel_));
    if (record) {
        boost::log::record_ostream stream(record);
        stream << *line;
        stream.flush();
        logger.push_record(std::move(record));
    }
}

void OstreamSinkStrategyRolling::setLoggerChannel(std::string newChannel)
{
    channel_ = std::move(newChannel);
}

void OstreamSinkStrategyRolling::setCurrentLogLevel(LogLevel level)
{
    currentLevel_ = level;
}
