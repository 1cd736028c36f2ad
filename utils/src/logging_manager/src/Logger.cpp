#include "logging_manager/Logger.h"

#include "logging_manager/LoggingManager.h"
#include "logging_manager/Streamer.h"

const std::string Logger::traceString = "trace";
const std::string Logger::debugString = "debug";
const std::string Logger::infoString = "info";
const std::string Logger::warnString = "warn";
const std::string Logger::errorString = "error";
const std::string Logger::notsetString = "notset";

namespace {

// The default level in force; a default of notset (the properties file
// accepts it unchecked) or out of range behaves as info, so records keep
// flowing and every level still has a name.
LogLevel effectiveDefault()
{
    const LogLevel level = LoggingManager::getInstance().getDefaultLogLevel();
    if (level < LogLevel::trace || level > LogLevel::error) {
        return LogLevel::info;
    }
    return level;
}

} // namespace

Logger::Logger(const std::string& loggerName, LogLevel loggerLevel, Streamer* loggerStreamer)
    : name_(loggerName), level_(loggerLevel), streamer_(loggerStreamer), ownsStreamer_(false)
{
}

Logger::Logger() : Logger(LoggingManager::getInstance().getLogger("Log")) {}

Logger::Logger(const Logger& other)
    : name_(other.name_), level_(other.level_), streamer_(other.streamer_), ownsStreamer_(false)
{
}

Logger& Logger::operator=(const Logger& other)
{
    if (this != &other) {
        name_ = other.name_;
    }
    level_ = other.level_;
    streamer_ = other.streamer_;
    // A streamer owned before stays alive: loggers copied from this one may
    // still point to it.
    ownsStreamer_ = false;
    return *this;
}

Logger::~Logger()
{
    if (ownsStreamer_) {
        delete streamer_;
    }
}

bool Logger::passesDefault(LogLevel recordLevel) { return effectiveDefault() <= recordLevel; }

void Logger::emit(LogLevel recordLevel, const std::string& text) const
{
    if (streamer_ == nullptr || !isEnabled(recordLevel)) {
        return;
    }
    std::string record;
    record.reserve(name_.size() + 2 + text.size());
    record.append(name_).append(": ").append(text);
    streamer_->stream(record, recordLevel);
}

void Logger::trace(const std::string& text) const { emit(LogLevel::trace, text); }
void Logger::debug(const std::string& text) const { emit(LogLevel::debug, text); }
void Logger::info(const std::string& text) const { emit(LogLevel::info, text); }
void Logger::warn(const std::string& text) const { emit(LogLevel::warn, text); }
void Logger::error(const std::string& text) const { emit(LogLevel::error, text); }

Logger Logger::getSubLogger(const std::string& subName) const
{
    return LoggingManager::getInstance().getLogger(name_ + "." + subName);
}

void Logger::setStreamer(Streamer* newStreamer, bool owns)
{
    streamer_ = newStreamer;
    ownsStreamer_ = owns;
}

LogLevel Logger::getLevelFromString(const std::string& text)
{
    // The names that getLevelString hands out, known by their address: a
    // sink turns every record's level name back into its level.
    if (&text == &infoString) {
        return LogLevel::info;
    }
    if (&text == &warnString) {
        return LogLevel::warn;
    }
    if (&text == &errorString) {
        return LogLevel::error;
    }
    if (text == errorString) {
        return LogLevel::error;
    }
    if (text == warnString) {
        return LogLevel::warn;
    }
    if (text == infoString) {
        return LogLevel::info;
    }
    if (text == debugString) {
        return LogLevel::debug;
    }
    if (text == traceString) {
        return LogLevel::trace;
    }
    return LogLevel::notset;
}

const std::string& Logger::getLevelString(const LogLevel& level)
{
    switch (level) {
    case LogLevel::trace: return traceString;
    case LogLevel::debug: return debugString;
    case LogLevel::info: return infoString;
    case LogLevel::warn: return warnString;
    case LogLevel::error: return errorString;
    default: return getLevelString(effectiveDefault());
    }
}
