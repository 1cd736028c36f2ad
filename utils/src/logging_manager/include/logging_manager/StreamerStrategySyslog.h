#pragma once

#include "StreamerStrategy.h"

// No time text: the system log stamps its records itself.
class StreamerStrategySyslog : public StreamerStrategy
{
public:
    std::string formatTime() override;
};
