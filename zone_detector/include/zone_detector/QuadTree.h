#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace korvanta {
namespace filter {
namespace detection {

class Zone3dBase;

/// Index over the footprints of an evaluation field's zones: each leaf keeps
/// the slot numbers of the zones that may touch its box, so a point is
/// tested exactly only against those.
class QuadTree
{
public:
    QuadTree(float minX, float minY, float maxX, float maxY);
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;
    ~QuadTree();

    /// Splits this leaf while that separates the zones (more than four of
    /// them, and not all touching every quarter).
    void addZones(const std::vector<std::shared_ptr<Zone3dBase>>& zones,
                  const std::vector<std::size_t>& indices);
    /// Whether the point lies in the node's box, bounds included.
    bool contains(float x, float y) const;
    /// The slot numbers of the leaf the point falls into.
    const std::vector<std::size_t>& getPossibleZoneIndices(float x, float y) const;

private:
    std::vector<std::unique_ptr<QuadTree>> children_;
    std::vector<std::size_t> zone_indices_;
    float min_x_;
    float min_y_;
    float max_x_;
    float max_y_;
    float center_x_;
    float center_y_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
