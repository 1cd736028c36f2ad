#pragma once

namespace korvanta {
namespace filter {
namespace detection {

/// A plain planar point of two doubles, as the operator draws zones.
class Point
{
public:
    Point() = default;
    Point(double x, double y) : x_(x), y_(y) {}

    void set(double x, double y)
    {
        x_ = x;
        y_ = y;
    }

    double x() const { return x_; }
    double y() const { return y_; }

private:
    double x_ = 0.0;
    double y_ = 0.0;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
