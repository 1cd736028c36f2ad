#include "logging_manager/BoostLogChannelManager.h"

#include "ChannelTables.h"

#include <mutex>
#include <shared_mutex>

std::map<std::string, LogLevel>& BoostLogChannelManager::channel_logLevel =
    *new std::map<std::string, LogLevel>();
std::map<std::string, std::vector<std::string>>& BoostLogChannelManager::filename_channel_map =
    *new std::map<std::string, std::vector<std::string>>();

namespace {

// Guards the channel tables: they are written while a properties file is
// loaded and read by the file filters of every thread that logs. Never
// destroyed, like the tables.
std::shared_mutex& channelTableLock()
{
    static std::shared_mutex* const instance = new std::shared_mutex();
    return *instance;
}

} // namespace

void BoostLogChannelManager::addChannel(const std::string& fileName, const std::string& channel)
{
    std::unique_lock<std::shared_mutex> guard(channelTableLock());
    filename_channel_map[fileName].push_back(channel);
}

void BoostLogChannelManager::addChannelLogLevel(const std::string& channel, const LogLevel& level)
{
    std::unique_lock<std::shared_mutex> guard(channelTableLock());
    channel_logLevel.emplace(channel, level);
}

bool BoostLogChannelManager::checkFileLogExist(const std::string& fileName)
{
    std::shared_lock<std::shared_mutex> guard(channelTableLock());
    return filename_channel_map.count(fileName) != 0;
}

std::vector<std::string> BoostLogChannelManager::getChannelName(const std::string& fileName)
{
    std::shared_lock<std::shared_mutex> guard(channelTableLock());
    const auto entry = filename_channel_map.find(fileName);
    return entry == filename_channel_map.end() ? std::vector<std::string>() : entry->second;
}

LogLevel BoostLogChannelManager::getChannelLogLevel(const std::string& channel)
{
    {
        std::shared_lock<std::shared_mutex> guard(channelTableLock());
        const auto entry = channel_logLevel.find(channel);
        if (entry != channel_logLevel.end()) {
            return entry->second;
        }
    }
    std::unique_lock<std::shared_mutex> guard(channelTableLock());
    return channel_logLevel.emplace(channel, LogLevel::trace).first->second;
}

bool fileAcceptsRecord(const std::string& fileName, const std::string* channel,
                       const LogLevel* severity)
{
    if (channel == nullptr) {
        return false;
    }
    {
        std::shared_lock<std::shared_mutex> guard(channelTableLock());
        const auto file = BoostLogChannelManager::filename_channel_map.find(fileName);
        if (file == BoostLogChannelManager::filename_channel_map.end()) {
            return false;
        }
        bool listed = false;
        for (const std::string& name : file->second) {
            if (name == *channel) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            return false;
        }
        if (severity == nullptr) {
            return false;
        }
        const auto level = BoostLogChannelManager::channel_logLevel.find(*channel);
        if (level != BoostLogChannelManager::channel_logLevel.end()) {
            return *severity >= level->second;
        }
    }
    // A listed channel without a level: stored at trace, as the getter does.
    return *severity >= BoostLogChannelManager::getChannelLogLevel(*channel);
}
