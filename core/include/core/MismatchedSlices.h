#pragma once

#include <exception>

namespace korvanta {
namespace kcl {

/// Thrown when the point count is asked of a structure of arrays whose columns
/// differ in length.
class MismatchedSlices : public std::exception
{
public:
    const char* what() const noexcept override { return "Mismatched slice sizes in SoA"; }
};

} // namespace kcl
} // namespace korvanta
