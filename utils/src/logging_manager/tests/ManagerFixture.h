#pragma once

#include "TestSupport.h"

#include <logging_manager/LoggingManager.h>

#include <gtest/gtest.h>

#include <memory>

namespace logtest {

// The manager is process-wide: each test starts it with the default level
// info and a recording sink as its only sink, and leaves it that way.
class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.clearSinks();
        manager.setDefaultLogLevel(LogLevel::info);
        manager.addSink(recorder, LogLevel::trace);
    }

    void TearDown() override
    {
        manager.clearSinks();
        manager.setDefaultLogLevel(LogLevel::info);
    }

    LoggingManager& manager = LoggingManager::getInstance();
    std::shared_ptr<RecordingSink> recorder = std::make_shared<RecordingSink>();
};

} // namespace logtest
