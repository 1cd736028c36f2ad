#pragma once

#include <iosfwd>

#include "core/Cart.h"

namespace korvanta {
namespace core {

/// Size of an object's box footprint. The anchor is the offset of the
/// reported position from the footprint's centre, in the object's frame.
template <typename T, typename Frame>
struct Dimensions
{
    T length;
    T width;
    T height;
    kcl::Cart<T, Frame> anchor;

    Dimensions(T length_, T width_, T height_)
        : Dimensions(length_, width_, height_, kcl::Cart<T, Frame>(0, 0, 0))
    {
    }
    Dimensions(T length_, T width_, T height_, const kcl::Cart<T, Frame>& anchor_)
        : length(length_), width(width_), height(height_), anchor(anchor_)
    {
    }
    Dimensions(const Dimensions&) = default;
    Dimensions& operator=(const Dimensions&) = default;
};

std::ostream& operator<<(std::ostream& os, const Dimensions<float, frames::Trackable>& d);

} // namespace core
} // namespace korvanta
