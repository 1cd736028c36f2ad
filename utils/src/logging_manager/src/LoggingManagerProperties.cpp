// LoggingManager::loadProperties: reading a logging properties text and
// rebuilding the sinks from it.

#include "logging_manager/LoggingManager.h"

#include "LogFile.h"
#include "LoggingProperties.h"
#include "logging_manager/BoostLogSink.h"
#include "logging_manager/OstreamSink.h"

#include <algorithm>
#include <fstream>
#include <iostream>

namespace {

// With the console off the sink is still made, over a null stream, so callers add it either way.
std::shared_ptr<OstreamSink> makeConsoleSink(bool on)
{
    return std::make_shared<OstreamSink>(LogStrategy::logger, on ? &std::cout : nullptr, false,
                                         OstreamSink::DEFAULT_CAPACITY);
}

} // namespace

void LoggingManager::loadProperties(const std::string& fileName)
{
    if (fileName.empty()) {
        return;
    }
    // A file that cannot be opened reads as a text without lines.
    std::ifstream input(fileName);
    loadProperties(input);
}

// Logger levels take effect as their lines are read, while sink settings only collect in
// properties. The sinks are set up afterwards: plain or rolling on the default streamer, or
// rolling on a separate streamer for one channel.
void LoggingManager::loadProperties(std::istream& input)
{
    // Sinks without an explicit level take the default level in force when
    // loading began; a default of notset counts as info here as everywhere.
    LogLevel initialLevel = getDefaultLogLevel();
    if (initialLevel < LogLevel::trace || initialLevel > LogLevel::error) {
        initialLevel = LogLevel::info;
    }
    LoggingProperties properties(initialLevel);

    std::string line;
    while (std::getline(input, line)) {
        const auto [key, value] = LoggingProperties::reduceLine(line);
        if (key.empty() || properties.apply(key, value)) {
            continue;
        }
        if (key == "default") {
            setDefaultLogLevel(Logger::getLevelFromString(value));
        } else {
            ownLogger_.debug("Add logger for " + key + ": " + value + " (from properties file)");
            // Any key left over is a logger name: "app.net" with "warn" registers app.net at warn,
            // and an unknown level name gives notset.
            addLogger(key, Logger::getLevelFromString(value));
        }
    }

    // Reported before the default streamer is reset below, so the message goes to the sinks in
    // force until now.
    if (properties.strategy == LogStrategy::syslog) {
        ownLogger_.error(
            "'logStrategy = syslog' is not supported, 'logStrategy = logger' is used instead.");
        properties.strategy = LogStrategy::logger;
    }

    if (properties.strategy == LogStrategy::logger) {
        defaultStreamer_.reset();
        defaultStreamer_.resetStrategy(LogStrategy::logger);
        defaultStreamer_.addSink(makeConsoleSink(properties.logToConsole), properties.consoleLevel);
        std::unique_ptr<std::ostream> file;
        if (properties.logToFile && !properties.logFile.empty()) {
            // May throw; by then the default streamer has been reset and holds just the console
            // sink.
            file = openLogFile(properties.logFile);
        }
        auto fileSink = std::make_shared<OstreamSink>(
            LogStrategy::logger, file.get(), file != nullptr, OstreamSink::DEFAULT_CAPACITY);
        file.release(); // the sink owns it now
        defaultStreamer_.addSink(fileSink, properties.fileLevel);
        return;
    }

    auto rolling = std::make_shared<BoostLogSink>();
    rolling->setLoggingFileLogLevel(properties.fileLevel);
    rolling->setLoggingFileOutput(properties.logToFile);
    if (!properties.logFile.empty()) {
        rolling->setLoggingFileName(properties.logFile);
    }
    if (properties.rotationTime > 0) {
        rolling->setLoggingFileRotationTimeHours(properties.rotationTime);
    }
    if (properties.maxFileCount > 0) {
        rolling->setLoggingFileMaxCount(properties.maxFileCount);
    }
    if (!properties.channelName.empty()) {
        rolling->setLoggingChannel(properties.channelName);
    }
    if (properties.maxLogFileSize != 0) {
        rolling->setMaxLogFileSize(properties.maxLogFileSize);
    }
    // Unlike the settings above, an explicit 0 is passed on here; only an absent value keeps the
    // sink's default.
    if (properties.minFolderSize) {
        rolling->setMinSizeLeft(*properties.minFolderSize);
    }
    // With both outputs off, the default streamer keeps the sinks it had.
    if (!properties.logToFile && !properties.logToConsole) {
        return;
    }
    // Comes after the setters, as it builds the file backend from their values.
    rolling->addSink();

    if (!properties.useNewStreamer) {
        defaultStreamer_.reset();
        defaultStreamer_.resetStrategy(LogStrategy::rolling);
        defaultStreamer_.addSink(makeConsoleSink(properties.logToConsole), properties.consoleLevel);
        defaultStreamer_.addSink(rolling, properties.fileLevel);
        return;
    }

    auto* streamer = new Streamer();
    streamer->addSink(makeConsoleSink(properties.logToConsole), properties.consoleLevel);
    streamer->addSink(rolling, properties.fileLevel);
    const std::string channel = rolling->getChannelName();
    // The lock is recursive because addLogger takes it again; holding it throughout keeps
    // getLogger from handing out the channel's logger before its streamer is set.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    channelStreamers_.emplace(channel, streamer);
    // The logger takes the lower level so that it does not hold back records meant for the more
    // verbose sink: console info and file debug give debug.
    Logger& channelLogger =
        addLogger(channel, std::min(properties.consoleLevel, properties.fileLevel));
    // Ownership goes to the stored entry itself, as copies of a Logger never own the streamer.
    channelLogger.setStreamer(streamer, true);
}
