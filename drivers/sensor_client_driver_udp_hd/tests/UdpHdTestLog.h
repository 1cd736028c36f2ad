#pragma once

#include <logging_manager/LogLevel.h>
#include <logging_manager/LoggingManager.h>
#include <test_support/RecordingSink.h>

#include <string>

// The driver reports much of what it does at debug and trace: its tests read
// every record of the process, at every level, from one recording sink.
inline korvanta::test_support::RecordingSink& udpHdLog()
{
    static korvanta::test_support::RecordingSink& sink =
        []() -> korvanta::test_support::RecordingSink& {
        LoggingManager::getInstance().setDefaultLogLevel(LogLevel::trace);
        return korvanta::test_support::RecordingSink::processWide(LogLevel::trace);
    }();
    return sink;
}

// The records so far, one "<level> <text>" line each, for failure messages.
inline std::string udpHdLogText()
{
    std::string text;
    for (const korvanta::test_support::LogRecord& record : udpHdLog().records()) {
        text += record.level + " " + record.text + "\n";
    }
    return text;
}
