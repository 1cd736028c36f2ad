/*
 * Narrows a point down to the zones that may cover it by splitting a rectangle into quarters until
 * few zones remain or a split stops helping. A zone that touches several quarters is listed in
 * each, so a lookup needs to walk down to one leaf only. Build a fresh tree for a changed set of
 * zones.
 */
#include "zone_detector/QuadTree.h"

#include "FootprintMeets.h"
#include "zone_detector/Zone3dBase.h"

namespace korvanta {
namespace filter {
namespace detection {

namespace {
// A leaf keeps at most this many zones before it tries to split.
constexpr std::size_t MAX_LEAF_ZONES = 4;
} // namespace

QuadTree::QuadTree(float minX, float minY, float maxX, float maxY)
    : min_x_(minX)
    , min_y_(minY)
    , max_x_(maxX)
    , max_y_(maxY)
    , center_x_((minX + maxX) * 0.5f)
    , center_y_((minY + maxY) * 0.5f)
{
}

QuadTree::~QuadTree() = default;

// Each index must name a slot with a zone and a 2D footprint. The zones are read only while
// building; the tree keeps just the indices.
void QuadTree::addZones(const std::vector<std::shared_ptr<Zone3dBase>>& zones,
                        const std::vector<std::size_t>& indices)
{
    if (indices.size() <= MAX_LEAF_ZONES) {
        zone_indices_ = indices;
        return;
    }
    children_.clear();
    // The lookup relies on this order: low x and low y, high x and low y, low x and high y, both
    // high.
    children_.push_back(std::make_unique<QuadTree>(min_x_, min_y_, center_x_, center_y_));
    children_.push_back(std::make_unique<QuadTree>(center_x_, min_y_, max_x_, center_y_));
    children_.push_back(std::make_unique<QuadTree>(min_x_, center_y_, center_x_, max_y_));
    children_.push_back(std::make_unique<QuadTree>(center_x_, center_y_, max_x_, max_y_));

    for (const auto& child : children_) {
        BoostPolygon quarter;
        quarter.outer() = {{child->min_x_, child->min_y_},
                           {child->max_x_, child->min_y_},
                           {child->max_x_, child->max_y_},
                           {child->min_x_, child->max_y_},
                           {child->min_x_, child->min_y_}};
        const BoostBox quarterBox(BoostPoint(child->min_x_, child->min_y_),
                                  BoostPoint(child->max_x_, child->max_y_));
        std::vector<std::size_t> childIndices;
        for (const std::size_t index : indices) {
            const auto footprint = zones[index]->getZone2d();
            if (footprintMeets(*footprint, quarter, quarterBox)) {
                childIndices.push_back(index);
            }
        }
        // Each child must get fewer zones than its parent, which bounds the recursion. Five zones
        // that all touch one quarter stay together in a leaf of five.
        if (childIndices.size() == indices.size()) {
            // Every zone touches this quarter: splitting does not separate them.
            children_.clear();
            zone_indices_ = indices;
            // Return at once, because clear() has destroyed the elements this loop walks over.
            return;
        }
        child->addZones(zones, childIndices);
    }
}

bool QuadTree::contains(float x, float y) const
{
    return min_x_ <= x && x <= max_x_ && min_y_ <= y && y <= max_y_;
}

const std::vector<std::size_t>& QuadTree::getPossibleZoneIndices(float x, float y) const
{
    const QuadTree* node = this;
    while (!node->children_.empty()) {
        // A point on a centre line goes to the lower side, and zones touching that line are listed
        // on both sides. In a box from 0 to 10, (5,5) leads to child 0 and (5,6) to child 2.
        if (y > node->center_y_) {
            node = x > node->center_x_ ? node->children_[3].get() : node->children_[2].get();
        } else {
            node = x > node->center_x_ ? node->children_[1].get() : node->children_[0].get();
        }
    }
    return node->zone_indices_;
}

} // namespace detection
} // namespace filter
} // namespace korvanta
