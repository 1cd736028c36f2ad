#pragma once

#include <logging_manager/LogLevel.h>
#include <test_support/RecordingSink.h>

// The zone model reports what it refuses at warn and error; the zone tests
// read those reports from one recording sink of the test program.
inline korvanta::test_support::RecordingSink& zoneLog()
{
    return korvanta::test_support::RecordingSink::processWide(LogLevel::warn);
}
