#pragma once

#include <string>

namespace korvanta {
namespace kcl {

/// Name of the sensor that produced a cloud or sees an object.
struct SensorID
{
    std::string value;
};

inline bool operator==(const SensorID& a, const SensorID& b) { return a.value == b.value; }
inline bool operator!=(const SensorID& a, const SensorID& b) { return a.value != b.value; }

} // namespace kcl
} // namespace korvanta
