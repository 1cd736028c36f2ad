/*
 * Writes a line and flushes it with endl; a null stream or line is skipped.
 */
#include "logging_manager/OstreamSinkStrategyLogger.h"

void OstreamSinkStrategyLogger::output(std::unique_ptr<std::string> line,
                                       std::ostream* stream) const
{
    if (stream != nullptr && line) {
        *stream << *line << std::endl;
    }
}
