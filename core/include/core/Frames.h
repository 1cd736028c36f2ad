#pragma once

namespace korvanta {
namespace frames {

/// Compile-time tags that keep coordinates of different frames apart.
struct World
{
};
/// The object's own frame: x along the heading, y across it on the ground.
struct Trackable
{
};
struct Ground
{
};

} // namespace frames

namespace kcl {
/// Frame tag of point clouds that carry no particular frame.
struct Default
{
};
} // namespace kcl

} // namespace korvanta
