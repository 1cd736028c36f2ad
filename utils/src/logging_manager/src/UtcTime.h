#pragma once

#include <ctime>
#include <string>

// A calendar time in UTC as "%Y-%m-%d %H:%M:%S", whole seconds.
std::string formatUtc(std::time_t time);
