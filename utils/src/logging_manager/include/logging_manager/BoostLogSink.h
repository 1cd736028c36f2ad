#pragma once

#include "LogLevel.h"
#include "LogStrategy.h"
#include "OstreamSinkStrategy.h"
#include "OstreamSinkStrategyRolling.h"
#include "StreamerSink.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <string>

// Sink of the rolling strategy: writes records of one channel into rotating
// log files; several channels can share one file, each with its own level.
class BoostLogSink : public StreamerSink
{
public:
    BoostLogSink();
    ~BoostLogSink() override;

    void sink(const std::string& time, const std::string& levelName,
              const std::string& text) override;

    void setLoggingFileName(const std::string& fileName);
    void setLoggingChannel(const std::string& channel);
    void setLoggingFileLogLevel(const LogLevel& level);
    void setLoggingFileOpenMode(const std::ios_base::openmode& mode);
    void setLoggingFileRotationTimeHours(const int& hours);
    void setLoggingFileOutput(const bool& output);
    void setLoggingFileMaxCount(const int& count);
    void setMaxLogFileSize(const std::uint64_t& size);
    void setMinSizeLeft(const std::uint64_t& size);
    std::string getChannelName();

    // Registers the channel and, once per file for the life of the process,
    // the rotating file sink. Call after the setters, before the first record.
    void addSink();

    // Closes the active file of this sink's log and lets the next record
    // start a new one; old files are collected within their limits. Does
    // nothing when no file sink was set up for the file name.
    void rotateFile();
    // Writes out whatever the rotating logs hold buffered.
    static void flushFiles();

private:
    void getTargetFileAndDir(const std::string& filePath, std::string& pattern,
                             std::string& folder);

    std::unique_ptr<OstreamSinkStrategy> outputStrategy_;
    // The output strategy, which the constructor makes of the rolling kind.
    OstreamSinkStrategyRolling* rolling_;
    std::string fileName_;
    std::string channel_;
    LogLevel fileLevel_;
    std::ios_base::openmode openMode_;
    int rotationHours_;
    bool fileOutput_;
    int maxFiles_;
    std::uint64_t maxSize_;
    std::uint64_t minFree_;

public:
    const std::string defaultFileName{};
    const std::string defaultChannel{"KorvantaServer"};
    const LogLevel defaultLevel{LogLevel::info};
    // Appends to a file whose name comes round again; never truncates it.
    const std::ios_base::openmode defaultOpenMode{std::ios_base::out | std::ios_base::app};
    const int defaultRotationHours{24};
    const bool defaultFileOutput{false};
    const int defaultMaxFiles{100};
    const std::string fileNameSuffix{"-%N"};
    const std::uint64_t defaultMaxSize{UINT64_MAX};
    const std::uint64_t defaultMinFree{0};
};
