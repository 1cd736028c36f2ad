#pragma once

#include <cstdint>

namespace korvanta {
namespace kcl {

/// A cloud's sequence number, as the producer counts it.
struct Sequence
{
    std::int64_t value = 0;
};

inline bool operator==(const Sequence& a, const Sequence& b) { return a.value == b.value; }
inline bool operator!=(const Sequence& a, const Sequence& b) { return a.value != b.value; }

} // namespace kcl
} // namespace korvanta
