#pragma once

#include "logging_manager/LogLevel.h"

#include <string>

// The file filter's reading of the channel tables of BoostLogChannelManager:
// whether the file lists the record's channel and the record's severity
// reaches that channel's level (a listed channel without a level gets trace
// stored, as BoostLogChannelManager::getChannelLogLevel does). A null channel
// or severity is a record without that attribute. Each thread keeps its own
// reading of a file's channels and reads the tables again only after they
// changed.
bool fileAcceptsRecord(const std::string& fileName, const std::string* channel,
                       const LogLevel* severity);

// The level of a channel in a file: null when the file does not list the
// channel. For a filter that reads the record's severity only when needed.
const LogLevel* fileChannelLevel(const std::string& fileName, const std::string& channel);
