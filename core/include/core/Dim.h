#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korvanta {
namespace kcl {

/// The N extents of an organised cloud. Order tags how points are laid out:
/// with Order 0, element 0 varies slowest (rows) and the last element fastest
/// (columns), so the points of a 2-D cloud are stored row after row.
template <std::size_t N, int Order>
struct Dim
{
    static constexpr std::size_t rank = N;
    std::array<std::int64_t, N> extents{};

    std::int64_t& operator[](std::size_t i) { return extents[i]; }
    const std::int64_t& operator[](std::size_t i) const { return extents[i]; }

    /// The product of the extents in count. False, count untouched, when an
    /// extent is negative or the product does not fit: extents come from
    /// outside input and their product must never wrap.
    bool elementCount(std::size_t& count) const
    {
        std::uint64_t product = 1;
        for (std::int64_t extent : extents) {
            if (extent < 0) {
                return false;
            }
            if (__builtin_mul_overflow(product, static_cast<std::uint64_t>(extent), &product)) {
                return false;
            }
        }
        if (product > static_cast<std::uint64_t>(SIZE_MAX)) {
            return false;
        }
        count = static_cast<std::size_t>(product);
        return true;
    }
};

template <typename T>
struct IsDim : std::false_type
{
};
template <std::size_t N, int Order>
struct IsDim<Dim<N, Order>> : std::true_type
{
};

} // namespace kcl
} // namespace korvanta
