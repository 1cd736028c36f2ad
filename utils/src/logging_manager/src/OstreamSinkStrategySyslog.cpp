/*
 * Writes to the given stream like the plain strategy, flushing each line and skipping nulls.
 */
#include "logging_manager/OstreamSinkStrategySyslog.h"

void OstreamSinkStrategySyslog::output(std::unique_ptr<std::string> line,
                                       std::ostream* stream) const
{
    if (stream != nullptr && line) {
        *stream << *line << std::endl;
    }
}
