#pragma once

#include <string>

namespace korvanta {
namespace kcl {

/// Camera associated with a tracked object; empty when there is none.
struct CameraID
{
    std::string value;
};

inline bool operator==(const CameraID& a, const CameraID& b) { return a.value == b.value; }
inline bool operator!=(const CameraID& a, const CameraID& b) { return a.value != b.value; }

} // namespace kcl
} // namespace korvanta
