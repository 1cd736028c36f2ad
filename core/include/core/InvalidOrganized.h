#pragma once

#include <exception>

namespace korvanta {
namespace kcl {

/// Thrown when an organised cloud's extents do not multiply to its point count
/// (also when an extent is negative or the product does not fit).
class InvalidOrganized : public std::exception
{
public:
    const char* what() const noexcept override
    {
        return "Cloud dimensions don't match element count";
    }
};

} // namespace kcl
} // namespace korvanta
