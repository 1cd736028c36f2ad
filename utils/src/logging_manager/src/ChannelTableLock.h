#pragma once

#include <shared_mutex>

// Guards the channel tables of BoostLogChannelManager: they are written while
// a properties file is loaded and read by the file filters of every thread
// that logs. Never destroyed, like the tables.
std::shared_mutex& channelTableLock();
