/*
 * Holds the zones of one field in numbered slots and narrows down which of them a point may lie
 * in. Whatever places, replaces or moves a zone ends in refresh(), which rebuilds the list of
 * usable slots, their joint bounding box and the quad tree over it. Lookups ask the tree for
 * points inside that box and return a separate list for the rest. There is no locking here, so
 * callers must keep changes and lookups apart.
 */
#include "zone_detector/EvaluationField.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

#include "ZoneDetectorLimits.h"
#include "zone_detector/HardwareSignals.h"
#include "zone_detector/Zone3dBase.h"

namespace korvanta {
namespace filter {
namespace detection {

namespace {

// The empty box of a footprint without vertices spans the whole double range,
// which no float holds: clamp rather than convert out of range.
float toFloat(double value)
{
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::max(-limit, std::min(limit, value)));
}

} // namespace

EvaluationField::EvaluationField(std::size_t slots) : zones_(slots) {}

// The tree stores slot numbers and not pointers into zones_, so it still fits after both have
// moved.
EvaluationField::EvaluationField(EvaluationField&& other)
    : name(std::move(other.name))
    , zones_(std::move(other.zones_))
    , valid_zone_indices_(std::move(other.valid_zone_indices_))
    , outside_indices_(other.outside_indices_)
    , quad_tree_(std::move(other.quad_tree_))
{
}

EvaluationField::~EvaluationField() = default;

// A slot past the end gives null just as an empty one does.
std::shared_ptr<const Zone3dBase> EvaluationField::getZone(std::size_t slot) const
{
    return slot < zones_.size() ? zones_[slot] : nullptr;
}

void EvaluationField::setZone(std::size_t slot, const std::shared_ptr<Zone3dBase>& zone)
{
    if (slot >= zones_.size()) {
        return;
    }
    // A null zone empties the slot; refresh() then leaves it out.
    zones_[slot] = zone;
    refresh();
}

void EvaluationField::setZones(const std::vector<std::shared_ptr<Zone3dBase>>& zones)
{
    // The number of slots becomes the size of the given vector.
    zones_ = zones;
    refresh();
}

void EvaluationField::setZoneName(std::size_t slot, const std::string& zoneName)
{
    if (slot < zones_.size() && zones_[slot] && zones_[slot]->getZone2d()) {
        zones_[slot]->setName(zoneName);
    }
}

void EvaluationField::moveZone(std::size_t target, std::size_t source)
{
    // Moving a slot onto itself must stop here, or the reset below would drop the zone.
    if (target == source || target >= zones_.size() || source >= zones_.size()) {
        return;
    }
    zones_[target] = zones_[source];
    zones_[source].reset();
    refresh();
}

// The result lists candidates, not confirmed hits. The reference into the tree dies with the next
// refresh(), which replaces the tree.
const std::vector<std::size_t>& EvaluationField::getPossibleZoneIndices(float x, float y) const
{
    if (quad_tree_ && quad_tree_->contains(x, y)) {
        return quad_tree_->getPossibleZoneIndices(x, y);
    }
    return outside_indices_;
}

void EvaluationField::loadSettings(korvanta::SettingsManager& settings)
{
    const int field = settings.get<int>("index");
    // With index 2 and no name in the settings, the field is called "EvaluationField2".
    name = settings.get<std::string>("name", "EvaluationField" + std::to_string(field));
    for (int i = 0; i < settings.getChildCount("Zone"); ++i) {
        korvanta::utils::SettingsPathManager entry(settings, "Zone", i);
        const int slot = settings.get<int>("index");
        // Unchecked, an index from the file would write past the slots.
        if (!indexWithin(slot, zones_.size())) {
            throw std::runtime_error(zoneIndexError(slot, name, zones_.size()));
        }
        // Runs while the settings path points at this zone's entry, which is where its pin is
        // looked up.
        HardwareSignals::instance().load(settings, field, slot);
        auto zone = std::make_shared<Zone3dBase>();
        zones_[static_cast<std::size_t>(slot)] = zone;
        zone->load(settings);
    }
    refresh();
}

void EvaluationField::refresh()
{
    valid_zone_indices_.clear();
    valid_zone_indices_.reserve(zones_.size());
    BoostBox box(BoostPoint(0.0, 0.0), BoostPoint(0.0, 0.0));
    bool first = true;
    for (std::size_t slot = 0; slot < zones_.size(); ++slot) {
        // The tree dereferences the footprint of each listed slot unchecked, so slots without one
        // must be dropped here.
        if (!zones_[slot] || !zones_[slot]->getZone2d()) {
            continue;
        }
        valid_zone_indices_.push_back(slot);
        const BoostBox envelope = zones_[slot]->getZone2d()->envelope();
        // The first envelope replaces the start box, or the origin would always be included.
        // Envelopes (1,1)-(3,4) and (2,0)-(5,2) join to (1,0)-(5,4); with no zones the box stays a
        // point at the origin.
        if (first) {
            box = envelope;
            first = false;
        } else {
            box.min_corner().x(std::min(box.min_corner().x(), envelope.min_corner().x()));
            box.min_corner().y(std::min(box.min_corner().y(), envelope.min_corner().y()));
            box.max_corner().x(std::max(box.max_corner().x(), envelope.max_corner().x()));
            box.max_corner().y(std::max(box.max_corner().y(), envelope.max_corner().y()));
        }
    }
    quad_tree_ =
        std::make_unique<QuadTree>(toFloat(box.min_corner().x()), toFloat(box.min_corner().y()),
                                   toFloat(box.max_corner().x()), toFloat(box.max_corner().y()));
    quad_tree_->addZones(zones_, valid_zone_indices_);
}

} // namespace detection
} // namespace filter
} // namespace korvanta
