#pragma once

#include <core/Cart.h>

#include <utility>

namespace korvanta {
namespace kcl {

// A straight segment between two points of one frame.
template <typename T, typename Frame>
struct LineSegment
{
    using Point = Cart<T, Frame>;

    LineSegment(Point startPoint, Point endPoint)
        : start(std::move(startPoint)), end(std::move(endPoint))
    {
    }

    // Both end points NaN: a segment that no geometry takes for a real one.
    static LineSegment createInvalid()
    {
        return LineSegment(Point::createInvalid(), Point::createInvalid());
    }

    Point start;
    Point end;
};

} // namespace kcl
} // namespace korvanta
