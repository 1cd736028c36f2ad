#include "logging_manager/OstreamSinkStrategyRolling.h"

#include "BoostLogGlobal.h"

#include <boost/log/attributes/attribute_value_impl.hpp>
#include <boost/log/core/record.hpp>
#include <boost/log/detail/default_attribute_names.hpp>

OstreamSinkStrategyRolling::OstreamSinkStrategyRolling()
{
    // Builds the process-wide logger now, while Boost.Log is fully alive: its
    // first use must not fall into process exit.
    lg();
}

void OstreamSinkStrategyRolling::output(std::unique_ptr<std::string> line, std::ostream*) const
{
    if (line) {
        write(std::move(*line));
    }
}

void OstreamSinkStrategyRolling::write(std::string&& line) const
{
    RollingLogger& logger = lg();
    boost::log::record record = logger.openRecord(currentLevel_, channel_);
    if (record) {
        // The line becomes the record's message as it is: the attribute a
        // record stream would attach and fill, without building a stream.
        record.attribute_values().insert(
            boost::log::aux::default_attribute_names::message(),
            boost::log::attributes::make_attribute_value(std::move(line)));
        logger.push_record(std::move(record));
    }
}

void OstreamSinkStrategyRolling::setLoggerChannel(std::string newChannel)
{
    channel_ = std::move(newChannel);
}

void OstreamSinkStrategyRolling::setCurrentLogLevel(LogLevel level) { currentLevel_ = level; }
