#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// A calendar time in UTC as "%Y-%m-%d %H:%M:%S", whole seconds.
std::string formatUtc(std::time_t time);

// The current time as formatUtc writes it. The text changes once a second, so
// the caller keeps the last second and its text between calls and only a new
// second is formatted again.
std::string formatUtcNow(std::int64_t& lastSecond, std::string& lastText);
