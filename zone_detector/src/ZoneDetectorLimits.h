#pragma once

#include <cstddef>
#include <string>

namespace korvanta {
namespace filter {
namespace detection {

// Texts of the refusal of an "index" from a configuration that names no
// slot; loading and validation use the same words.
inline std::string fieldIndexError(int index, std::size_t slots)
{
    return "<EvaluationField> index " + std::to_string(index) + " is outside the " +
           std::to_string(slots) + " evaluation field slots";
}

inline std::string zoneIndexError(int index, const std::string& fieldName, std::size_t slots)
{
    return "<Zone> index " + std::to_string(index) + " in eval field " + fieldName +
           " is outside the " + std::to_string(slots) + " zone slots";
}

inline bool indexWithin(int index, std::size_t slots)
{
    return index >= 0 && static_cast<std::size_t>(index) < slots;
}

} // namespace detection
} // namespace filter
} // namespace korvanta
