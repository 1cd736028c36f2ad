// A logging properties file, line by line, as the manager reads it. The
// sinks are not rebuilt: the text may name any file to log into, and what is
// under test is the reading of the text.

#include "../../src/LoggingProperties.h"
#include "FuzzSupport.h"

#include <logging_manager/Logger.h>

#include <sstream>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream input(korvanta::fuzz::text(data, size));
    LoggingProperties properties(LogLevel::info);
    std::string line;
    while (std::getline(input, line)) {
        const auto [key, value] = LoggingProperties::reduceLine(line);
        try {
            if (key.empty() || properties.apply(key, value)) {
                continue;
            }
        } catch (const std::invalid_argument&) {
            continue;
        } catch (const std::out_of_range&) {
            continue;
        }
        Logger::getLevelFromString(value);
    }
    return 0;
}
