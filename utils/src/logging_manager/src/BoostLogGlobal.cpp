#include "BoostLogGlobal.h"

#include "logging_manager/BoostLogChannelManager.h"

#include <boost/log/core/core.hpp>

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
    for (const std::string& listed : BoostLogChannelManager::getChannelName(fileName)) {
        if (channel && channel.get() == listed) {
            return severity && severity.get() >= BoostLogChannelManager::getChannelLogLevel(listed);
        }
    }
    return false;
}
