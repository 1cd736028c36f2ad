#include "UtcTime.h"

std::string formatUtc(std::time_t time)
{
    std::tm broken{};
    gmtime_r(&time, &broken);
    char text[20];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
    return std::string(text, length);
}
