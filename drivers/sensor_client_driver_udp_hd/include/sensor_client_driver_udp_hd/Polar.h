#pragma once

namespace korvanta {
namespace kcl {

/// Axis tags of a polar point: the axis the azimuth turns about and the
/// axis where the azimuth is zero.
struct POS_X
{
};
struct POS_Y
{
};
struct POS_Z
{
};

/// A point in polar form: range (metres), azimuth about `Axis` from `Zero`
/// and elevation (radians), in the frame `Frame`, of `Dims` dimensions.
template <typename T, typename Axis, typename Zero, typename Frame, int Dims>
struct Polar
{
    using value_type = T;

    T range{};
    T azimuth{};
    T elevation{};
};

} // namespace kcl
} // namespace korvanta
