#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zone_detector/QuadTree.h"

namespace korvanta {
class SettingsManager;

namespace filter {
namespace detection {

class Zone3dBase;

/// A named, fixed-length row of zone slots with a quad tree over the zones'
/// footprints, rebuilt whole after every change of the slots. One thread at
/// a time.
class EvaluationField
{
public:
    explicit EvaluationField(std::size_t slots);
    EvaluationField(EvaluationField&& other);
    EvaluationField(const EvaluationField&) = delete;
    EvaluationField& operator=(const EvaluationField&) = delete;
    ~EvaluationField();

    std::size_t size() const { return zones_.size(); }
    /// Empty for a slot out of range.
    std::shared_ptr<const Zone3dBase> getZone(std::size_t slot) const;
    /// Ignored for a slot out of range.
    void setZone(std::size_t slot, const std::shared_ptr<Zone3dBase>& zone);
    void setZones(const std::vector<std::shared_ptr<Zone3dBase>>& zones);
    void setZoneName(std::size_t slot, const std::string& name);
    void moveZone(std::size_t target, std::size_t source);

    const std::vector<std::size_t>& getValidZoneIndices() const { return valid_zone_indices_; }
    /// The slots whose zones may hold the point; stays valid until the next change.
    const std::vector<std::size_t>& getPossibleZoneIndices(float x, float y) const;

    /// Loads name, zones and pins from an "EvaluationField" entry at the
    /// settings path. A "Zone" entry whose "index" names no slot is refused
    /// with std::runtime_error.
    void loadSettings(korvanta::SettingsManager& settings);

    std::string name;

private:
    void refresh();

    std::vector<std::shared_ptr<Zone3dBase>> zones_;
    std::vector<std::size_t> valid_zone_indices_;
    std::vector<std::size_t> outside_indices_;
    std::unique_ptr<QuadTree> quad_tree_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
