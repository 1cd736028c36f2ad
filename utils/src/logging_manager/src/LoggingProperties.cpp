/*
 * Turns the lines of a properties text into typed settings that are held until the sinks are
 * built. A caller passes a line to reduceLine and hands the resulting key and value to apply,
 * which stores the value in its field or returns false so that the caller can deal with the key
 * itself. Numbers go through one checked parse and are then narrowed to the field's type, so one
 * that does not fit throws and leaves the field as it was.
 */
#include "LoggingProperties.h"

#include "logging_manager/Logger.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

std::string describe(const std::string& key, const std::string& value)
{
    return "Logging properties: value '" + value + "' of '" + key + "'";
}

// Leading decimal digits are enough ("24h" reads as 24), as with the standard
// conversions.
long long parseLeadingNumber(const std::string& key, const std::string& value)
{
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so a value
    // left by an earlier call has to be wiped first.
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    // No digits were consumed, as for "" or "abc".
    if (end == begin) {
        throw std::invalid_argument(describe(key, value) + " is not a number");
    }
    if (errno == ERANGE) {
        throw std::out_of_range(describe(key, value) + " is out of range");
    }
    return number;
}

int parseInt(const std::string& key, const std::string& value)
{
    const long long number = parseLeadingNumber(key, value);
    // Where int has 32 bits, "2147483648" parses well as a long long and is refused here.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw std::out_of_range(describe(key, value) + " is out of range");
    }
    return static_cast<int>(number);
}

// A negative number is refused rather than wrapped round to a huge size.
std::uint32_t parseUnsigned32(const std::string& key, const std::string& value)
{
    const long long number = parseLeadingNumber(key, value);
    if (number < 0 || number > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        throw std::out_of_range(describe(key, value) + " is out of range");
    }
    return static_cast<std::uint32_t>(number);
}

} // namespace

LoggingProperties::LoggingProperties(LogLevel initialLevel)
    : fileLevel(initialLevel), consoleLevel(initialLevel)
{
}

std::pair<std::string, std::string> LoggingProperties::reduceLine(const std::string& line)
{
    std::string reduced;
    // Without a "#", find gives npos and substr takes the whole line. Whitespace goes from inside
    // values too: " logFile = a b # x" gives "logFile" and "ab".
    for (const char c : line.substr(0, line.find('#'))) {
        // isspace is undefined for a negative char, hence the cast.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            reduced.push_back(c);
        }
    }
    const std::size_t equals = reduced.find('=');
    // "key=" still counts as a setting with an empty value, and "a=b=c" gives "a" and "b=c".
    if (equals == std::string::npos || equals == 0) {
        return {};
    }
    return {reduced.substr(0, equals), reduced.substr(equals + 1)};
}

bool LoggingProperties::apply(const std::string& key, const std::string& value)
{
    if (key == "logToFile") {
        // The three flags move only away from their defaults: "logToFile=false" after
        // "logToFile=true" changes nothing.
        if (value == "true") {
            logToFile = true;
        }
    } else if (key == "logFile") {
        logFile = value;
    } else if (key == "fileLogLevel") {
        fileLevel = Logger::getLevelFromString(value);
    } else if (key == "logToConsole") {
        if (value == "false") {
            logToConsole = false;
        }
    } else if (key == "consoleLogLevel") {
        consoleLevel = Logger::getLevelFromString(value);
    } else if (key == "logStrategy") {
        // An unknown name selects the logger strategy without an error.
        strategy = value == "syslog"    ? LogStrategy::syslog
                   : value == "rolling" ? LogStrategy::rolling
                                        : LogStrategy::logger;
    } else if (key == "rotationTime") {
        rotationTime = parseInt(key, value);
    } else if (key == "maxFileCount") {
        maxFileCount = parseInt(key, value);
    } else if (key == "channelName") {
        channelName = value;
    } else if (key == "maxLogFileSize") {
        maxLogFileSize = parseUnsigned32(key, value);
    } else if (key == "minFolderSize") {
        minFolderSize = parseUnsigned32(key, value);
    } else if (key == "useNewStreamer") {
        if (value == "true") {
            useNewStreamer = true;
        }
    } else {
        return false;
    }
    return true;
}
