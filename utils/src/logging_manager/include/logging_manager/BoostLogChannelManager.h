#pragma once

#include "LogLevel.h"

#include <map>
#include <string>
#include <vector>

// The process-wide tables that connect rotating log files, the channels
// written into them and each channel's minimum level.
class BoostLogChannelManager
{
public:
    static void addChannel(const std::string& fileName, const std::string& channel);
    // The first registration of a channel wins.
    static void addChannelLogLevel(const std::string& channel, const LogLevel& level);
    static bool checkFileLogExist(const std::string& fileName);
    static std::vector<std::string> getChannelName(const std::string& fileName);
    // A channel without a level gets trace stored and returned.
    static LogLevel getChannelLogLevel(const std::string& channel);

    // References to tables that are never destroyed: the file filters of
    // threads still logging while the process exits keep reading them.
    static std::map<std::string, LogLevel>& channel_logLevel;
    static std::map<std::string, std::vector<std::string>>& filename_channel_map;
};
