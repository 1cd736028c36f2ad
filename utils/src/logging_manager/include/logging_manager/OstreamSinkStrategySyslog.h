#pragma once

#include "OstreamSinkStrategy.h"

// Writes the line and a newline to the stream, flushing it, when there is one.
class OstreamSinkStrategySyslog : public OstreamSinkStrategy
{
public:
    void output(std::unique_ptr<std::string> line, std::ostream* stream) const override;
};
