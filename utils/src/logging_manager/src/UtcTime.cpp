/*
 * Formats UTC times and reuses the text within a second.
 */
#include "UtcTime.h"

std::string formatUtc(std::time_t time)
{
    std::tm broken{};
    gmtime_r(&time, &broken);
    // 19 characters and the terminating null.
    char text[20];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
    return std::string(text, length);
}

std::string formatUtcNow(std::int64_t& lastSecond, std::string& lastText)
{
    const std::int64_t now = std::time(nullptr);
    // Testing for inequality also refreshes the text when the clock is set back.
    if (now != lastSecond) {
        lastText = formatUtc(static_cast<std::time_t>(now));
        lastSecond = now;
    }
    return lastText;
}
