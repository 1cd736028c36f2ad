#pragma once

#include "TestSupport.h"

#include <logging_manager/LoggingManager.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace logtest {

// Catches what the manager's console sinks write to the standard output.
class CoutCapture
{
public:
    CoutCapture() : previous(std::cout.rdbuf(&buffer)) {}
    ~CoutCapture()
    {
        LoggingManager::getInstance().drainSinks();
        std::cout.rdbuf(previous);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    // Everything written so far; takes it out of the capture.
    std::string take()
    {
        LoggingManager::getInstance().drainSinks();
        std::string text = buffer.str();
        buffer.str(std::string());
        return text;
    }

private:
    std::stringbuf buffer;
    std::streambuf* previous;
};

// Each test starts with the default level info and the sinks an empty
// properties text gives (a console sink at info), the standard output
// captured and a fresh temporary folder.
class PropertiesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.setDefaultLogLevel(LogLevel::info);
        load("");
        console.take();
    }

    void TearDown() override
    {
        manager.setDefaultLogLevel(LogLevel::info);
        load("");
    }

    // Loads a properties text in which "%D" stands for the temporary folder
    // and "%K" for a folder kept until the program ends (for rotating files).
    void load(const std::string& text)
    {
        std::string expanded = text;
        for (std::size_t at = expanded.find("%D"); at != std::string::npos;
             at = expanded.find("%D")) {
            expanded.replace(at, 2, folder.path().string());
        }
        for (std::size_t at = expanded.find("%K"); at != std::string::npos;
             at = expanded.find("%K")) {
            expanded.replace(at, 2, kept.string());
        }
        std::istringstream input(expanded);
        manager.loadProperties(input);
    }

    LoggingManager& manager = LoggingManager::getInstance();
    CoutCapture console;
    TempFolder folder;
    std::filesystem::path kept = keptFolder();
};

} // namespace logtest
