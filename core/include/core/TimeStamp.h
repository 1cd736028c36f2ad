#pragma once

#include <cstdint>

namespace korvanta {
namespace kcl {

/// A time count carried as received; the core library does not interpret it.
struct TimeStamp
{
    std::int64_t value = 0;
};

} // namespace kcl
} // namespace korvanta
