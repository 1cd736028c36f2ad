#pragma once

#include "logging_manager/LogLevel.h"

#include <string>

// The file filter's reading of the channel tables of BoostLogChannelManager,
// done in place, without copying a file's channel list for every record.
// Whether the file lists the record's channel and the record's severity
// reaches that channel's level (a listed channel without a level gets trace
// stored, as BoostLogChannelManager::getChannelLogLevel does). A null channel
// or severity is a record without that attribute.
bool fileAcceptsRecord(const std::string& fileName, const std::string* channel,
                       const LogLevel* severity);
