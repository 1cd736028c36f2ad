#pragma once

// Boost.Log stays behind this private header: only the rotating-file sources
// include it.

#include "logging_manager/LogLevel.h"

#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/log/utility/value_ref.hpp>

#include <string>

using RollingLogger = boost::log::sources::severity_channel_logger_mt<LogLevel, std::string>;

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
