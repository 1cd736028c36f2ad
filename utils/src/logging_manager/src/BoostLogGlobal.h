#pragma once

// Boost.Log stays behind this private header: only the rotating-file sources
// include it.

#include "logging_manager/LogLevel.h"

#include <boost/log/core/record.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/log/utility/value_ref.hpp>

#include <string>

// The process-wide severity-and-channel logger of the rotating files. Its
// channel attribute is a mutable value that Boost.Log replaces (allocating a
// copy) on every record opened with a channel argument; openRecord replaces
// it only when the channel differs from the one last set.
class RollingLogger : public boost::log::sources::severity_channel_logger_mt<LogLevel, std::string>
{
public:
    // Opens a record with the severity and channel (under the logger's lock);
    // an empty record when no sink of the core accepts it.
    boost::log::record openRecord(LogLevel level, const std::string& channel);

private:
    // The channel value last given to the channel attribute; guarded by the
    // logger's lock.
    std::string lastChannel_;
    bool channelSet_ = false;
};

// The process-wide logger through which the rotating files are written.
// Built on first use and never destroyed, so threads that still log while the
// process exits do not meet a destroyed logger (it also keeps the Boost.Log
// core alive).
RollingLogger& lg();

// Whether a record belongs in the file: its channel is listed for the file
// and its severity reaches that channel's level. The level argument is not
// consulted.
bool logFileFilter(const std::string& fileName, const LogLevel& level,
                   const boost::log::value_ref<LogLevel>& severity,
                   const boost::log::value_ref<std::string>& channel);
