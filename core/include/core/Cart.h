#pragma once

#include <limits>

#include "core/Frames.h"

namespace korvanta {
namespace kcl {

/// A 3-D Cartesian point tagged with its frame.
template <typename T, typename Frame>
struct Cart
{
    using value_type = T;
    using frame_type = Frame;

    T x{};
    T y{};
    T z{};

    Cart() = default;
    Cart(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    Cart operator-(const Cart& other) const { return Cart(x - other.x, y - other.y, z - other.z); }

    /// A point whose coordinates are all quiet NaN.
    static Cart createInvalid()
    {
        const T nan = std::numeric_limits<T>::quiet_NaN();
        return Cart(nan, nan, nan);
    }
};

} // namespace kcl
} // namespace korvanta
