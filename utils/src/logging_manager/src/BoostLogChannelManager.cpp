#include "logging_manager/BoostLogChannelManager.h"

#include "ChannelTables.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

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

// Counts the changes of the tables that can change a file filter's answer:
// a channel listed for a file, a channel's level stored. Raised under the
// write lock; the filters read the tables again once it has moved.
std::atomic<std::uint64_t> tableChanges{0};

// A file's channels and their levels as one thread's filters last read them.
struct FileView
{
    struct Channel
    {
        std::string name;
        LogLevel level;
        // No level was stored when the tables were read: the first record
        // of the channel stores trace (as getChannelLogLevel does).
        bool levelStored;
    };

    std::string fileName;
    std::uint64_t changes = 0;
    bool read = false;
    // Listed channels in list order, each once (the first listing decides).
    std::vector<Channel> channels;
};

void readFile(FileView& view, std::uint64_t changes)
{
    std::shared_lock<std::shared_mutex> guard(channelTableLock());
    view.channels.clear();
    const auto file = BoostLogChannelManager::filename_channel_map.find(view.fileName);
    if (file != BoostLogChannelManager::filename_channel_map.end()) {
        for (const std::string& name : file->second) {
            bool seen = false;
            for (const FileView::Channel& channel : view.channels) {
                seen = seen || channel.name == name;
            }
            if (seen) {
                continue;
            }
            const auto level = BoostLogChannelManager::channel_logLevel.find(name);
            const bool stored = level != BoostLogChannelManager::channel_logLevel.end();
            view.channels.push_back({name, stored ? level->second : LogLevel::trace, stored});
        }
    }
    view.changes = changes;
    view.read = true;
}

// The calling thread's view of a file: every record passes the filter of each
// file sink, so reading the tables under their lock for each record would
// cost more than writing the record's line.
FileView& viewOf(const std::string& fileName)
{
    thread_local std::vector<FileView> views;
    for (FileView& view : views) {
        if (view.fileName == fileName) {
            return view;
        }
    }
    views.emplace_back();
    views.back().fileName = fileName;
    return views.back();
}

} // namespace

void BoostLogChannelManager::addChannel(const std::string& fileName, const std::string& channel)
{
    std::unique_lock<std::shared_mutex> guard(channelTableLock());
    filename_channel_map[fileName].push_back(channel);
    tableChanges.fetch_add(1, std::memory_order_release);
}

void BoostLogChannelManager::addChannelLogLevel(const std::string& channel, const LogLevel& level)
{
    std::unique_lock<std::shared_mutex> guard(channelTableLock());
    if (channel_logLevel.emplace(channel, level).second) {
        tableChanges.fetch_add(1, std::memory_order_release);
    }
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

const LogLevel* fileChannelLevel(const std::string& fileName, const std::string& channel)
{
    FileView& view = viewOf(fileName);
    const std::uint64_t changes = tableChanges.load(std::memory_order_acquire);
    if (!view.read || view.changes != changes) {
        readFile(view, changes);
    }
    for (FileView::Channel& listed : view.channels) {
        if (listed.name != channel) {
            continue;
        }
        if (!listed.levelStored) {
            // Stored at trace unless a level came meanwhile; either way the
            // level now stays.
            listed.level = BoostLogChannelManager::getChannelLogLevel(listed.name);
            listed.levelStored = true;
        }
        return &listed.level;
    }
    return nullptr;
}

bool fileAcceptsRecord(const std::string& fileName, const std::string* channel,
                       const LogLevel* severity)
{
    if (channel == nullptr) {
        return false;
    }
    const LogLevel* level = fileChannelLevel(fileName, *channel);
    return level != nullptr && severity != nullptr && *severity >= *level;
}
