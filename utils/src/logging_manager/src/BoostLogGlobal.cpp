/*
 * Opens records on one shared Boost.Log logger and tells, from the channel tables, whether a file
 * takes a record.
 */
#include "BoostLogGlobal.h"

#include "ChannelTables.h"

#include <boost/log/core/core.hpp>
#include <boost/log/keywords/channel.hpp>
#include <boost/log/keywords/severity.hpp>

boost::log::record RollingLogger::openRecord(LogLevel level, const std::string& channel)
{
    if (!core()->get_logging_enabled()) {
        return boost::log::record();
    }
    boost::log::aux::exclusive_lock_guard<threading_model> guard(get_threading_model());
    // The logger keeps the last channel it was given, so only a change passes it again; the lock
    // keeps lastChannel_ in step with it.
    if (!channelSet_ || lastChannel_ != channel) {
        boost::log::record record = open_record_unlocked(
            (boost::log::keywords::severity = level, boost::log::keywords::channel = channel));
        lastChannel_ = channel;
        channelSet_ = true;
        return record;
    }
    return open_record_unlocked(boost::log::keywords::severity = level);
}

RollingLogger& lg()
{
    // Intentionally leaked: see the header.
    static RollingLogger* const instance = new RollingLogger();
    return *instance;
}

bool logFileFilter(const std::string& fileName, const LogLevel&,
                   const boost::log::value_ref<LogLevel>& severity,
                   const boost::log::value_ref<std::string>& channel)
{
    // The level argument is ignored: the channel tables give the minimum, and a record lacking
    // channel or severity is refused.
    return fileAcceptsRecord(fileName, channel ? &channel.get() : nullptr,
                             severity ? &severity.get() : nullptr);
}
