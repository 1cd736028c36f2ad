/*
 * Keeps the detector's configuration: evaluation fields in numbered slots with zones in numbered
 * slots inside them, a separate list of exclusion zones, and a grid of detection results indexed
 * by field and zone. The slot counts come from settings_, so those are set before resizeSlots()
 * shapes the fields and the grid. Setters store the caller's shared pointers, while assignment
 * copies zones deeply. Bad indexes and refused exclusion zones are reported by a null result, a
 * log entry or no change, not by an exception.
 */
#include "zone_detector/ZoneDetector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

#include "ZoneDetectorLimits.h"
#include "zone_detector/HardwareSignals.h"

namespace korvanta {
namespace filter {
namespace detection {

const std::string DEFAULT_SETTINGS_FILE = "object_detection_settings.json";
const std::string TRIGGER_LEVEL_HIGH = "high";
const std::string TRIGGER_LEVEL_LOW = "low";

// checkVersion() compares only the major number; the minor one appears in the version text alone.
const std::uint32_t ZoneDetector::CURRENT_API_MAJOR_VERSION = 2;
const std::uint32_t ZoneDetector::CURRENT_API_MINOR_VERSION = 0;

namespace {

// Counted in bytes, as std::string::size() does; shared by the append check and
// validateZoneNameLength().
constexpr std::size_t MAX_ZONE_NAME_LENGTH = 20;

// Copies the footprint through makeCopy(), so changing the copy leaves the source alone. The
// result is a plain Zone3dBase with the same heights, whatever class the source has.
std::shared_ptr<Zone3dBase> copyZone(const Zone3dBase& zone)
{
    const auto footprint = zone.getZone2d();
    // A zone without footprint is copied as one: there is nothing to copy.
    return std::make_shared<Zone3dBase>(footprint ? footprint->makeCopy() : nullptr, zone.getZMin(),
                                        zone.getZMax());
}

} // namespace

ZoneDetector::ZoneDetector(const ZoneDetectorSettings& settings)
    : LoggedComponent()
    , version_(currentAPIVersion())
    , sensitivity_to_min_points_{{1, 10}, {2, 9}, {3, 8}, {4, 7}, {5, 6},
                                 {6, 5},  {7, 4}, {8, 3}, {9, 2}, {10, 1}}
    , settings_(settings)
{
    resizeSlots();
}

ZoneDetector::ZoneDetector(const std::vector<std::shared_ptr<EvaluationField>>& fields,
                           const ZoneDetectorSettings& settings)
    : ZoneDetector(settings)
{
    // Replaces the slots made by the delegated constructor, so the vector may be longer or shorter
    // than settings_ says. Index checks elsewhere therefore use its actual size.
    evaluation_fields_ = fields;
}

ZoneDetector::~ZoneDetector() = default;

// Fits fields and results to settings_. Growing adds empty field slots, and shrinking drops those
// at the end.
void ZoneDetector::resizeSlots()
{
    evaluation_fields_.resize(settings_.num_evaluation_fields);
    detection_results_.resize(settings_.num_evaluation_fields);
    for (auto& row : detection_results_) {
        row.resize(settings_.num_zones_per_field, {DETECTION_UNKNOWN, TimePoint()});
        // resize() fills only new elements, so this loop is what resets the results already there.
        // Their time points are kept.
        for (auto& result : row) {
            result.first = DETECTION_UNKNOWN;
        }
    }
}

ZoneDetector& ZoneDetector::operator=(const ZoneDetector& other)
{
    // Without this check, assigning an object to itself would clear exclusion_zones_ before they
    // were copied.
    if (this == &other) {
        return *this;
    }
    settings_ = other.settings_;
    evaluation_fields_.resize(settings_.num_evaluation_fields);
    detection_results_.resize(settings_.num_evaluation_fields);
    for (auto& row : detection_results_) {
        row.resize(settings_.num_zones_per_field, {DETECTION_UNKNOWN, TimePoint()});
    }

    version_ = other.version_;
    debounce_time_ = other.debounce_time_;
    min_points_ = other.min_points_;
    trigger_zone_ = other.trigger_zone_;

    exclusion_zones_.clear();
    for (const auto& zone : other.exclusion_zones_) {
        // Null entries are dropped, so the copied list may be shorter than the source.
        if (zone) {
            exclusion_zones_.push_back(copyZone(*zone));
        }
    }

    // The source vector can be shorter than its settings claim: with 4 fields configured and 2
    // installed through setEvaluationFieldArray(), reading up to 4 would run past its end.
    const std::size_t fields = std::min<std::size_t>(other.settings_.num_evaluation_fields,
                                                     other.evaluation_fields_.size());
    for (std::size_t i = 0; i < fields && i < evaluation_fields_.size(); ++i) {
        // Reset before the source is examined, so an empty source slot empties this one too.
        evaluation_fields_[i].reset();
        const auto& source = other.evaluation_fields_[i];
        if (!source) {
            continue;
        }
        // A new field object is built so that the two detectors do not share it; a later setZone()
        // on one leaves the other's field unchanged.
        auto field = std::make_shared<EvaluationField>(settings_.num_zones_per_field);
        field->name = source->name;
        for (std::size_t j = 0; j < other.settings_.num_zones_per_field; ++j) {
            if (const auto zone = source->getZone(j)) {
                field->setZone(j, copyZone(*zone));
            }
        }
        evaluation_fields_[i] = field;
    }
    return *this;
}

void ZoneDetector::setEvaluationFieldArray(
    const std::vector<std::shared_ptr<EvaluationField>>& fields)
{
    evaluation_fields_ = fields;
}

// A null result stands for either an index out of range or an empty slot.
std::shared_ptr<EvaluationField> ZoneDetector::getEvaluationField(int field) const
{
    if (field < 0 || static_cast<std::size_t>(field) >= evaluation_fields_.size()) {
        return nullptr;
    }
    return evaluation_fields_[static_cast<std::size_t>(field)];
}

void ZoneDetector::setEvaluationField(const std::shared_ptr<EvaluationField>& evaluationField,
                                      int field)
{
    if (field < 0 || static_cast<std::size_t>(field) >= evaluation_fields_.size()) {
        return;
    }
    const auto index = static_cast<std::size_t>(field);
    // Results for this slot belong to the field being replaced, so they return to unknown. The
    // separate bounds check is needed because the field vector can be replaced by one longer than
    // the result grid.
    if (index < detection_results_.size()) {
        for (auto& result : detection_results_[index]) {
            result.first = DETECTION_UNKNOWN;
        }
    }
    evaluation_fields_[index] = evaluationField;
    // The default name goes into the caller's object, which is shared and not copied. A null field
    // is accepted and empties the slot.
    if (evaluationField && evaluationField->name.empty()) {
        evaluationField->name = "EvaluationField" + std::to_string(field);
    }
}

void ZoneDetector::setZone(const std::shared_ptr<Zone3dBase>& zone, int field, int slot)
{
    if (field < 0 || static_cast<std::size_t>(field) >= evaluation_fields_.size()) {
        return;
    }
    auto& evaluationField = evaluation_fields_[static_cast<std::size_t>(field)];
    // A field is created on first use, so a zone can be set in an empty slot without setting a
    // field before.
    if (!evaluationField) {
        evaluationField = std::make_shared<EvaluationField>(settings_.num_zones_per_field);
        evaluationField->name = "EvaluationField" + std::to_string(field);
    }
    // An unnamed zone is named after its slot, such as "Zone2" for slot 2. The name is stored in
    // the footprint, so a zone without one stays unnamed.
    if (zone && zone->getName().empty()) {
        zone->setName("Zone" + std::to_string(slot));
    }
    if (slot >= 0) {
        evaluationField->setZone(static_cast<std::size_t>(slot), zone);
    }
}

std::shared_ptr<const Zone3dBase> ZoneDetector::getZone(int field, int slot) const
{
    const auto evaluationField = getEvaluationField(field);
    if (!evaluationField || slot < 0) {
        return nullptr;
    }
    return evaluationField->getZone(static_cast<std::size_t>(slot));
}

// Adds the zone only if it passes each check in turn; the first failure is logged and the zone is
// left out. The caller gets no return value, so a refusal shows only in the log and the unchanged
// list.
void ZoneDetector::appendExclusionZone(const std::shared_ptr<Zone3dBase>& zone)
{
    if (!zone) {
        getLogger().warnStream() << "Cannot set exclusion zone with empty zone";
        return;
    }
    const std::string name = zone->getName();
    // This also turns away a zone without a footprint, since its name is empty.
    if (name.empty()) {
        getLogger().warnStream() << "Cannot set exclusion zone with empty name";
        return;
    }
    if (exclusion_zones_.size() >= settings_.max_exclusion_zones) {
        getLogger().warnStream() << "Cannot add exclusion zone, Maximum allowed exclusion zones is "
                                 << settings_.max_exclusion_zones;
        return;
    }
    if (name.size() > MAX_ZONE_NAME_LENGTH) {
        getLogger().warnStream()
            << "Cannot append exclusion zone with name length outside of limits";
        return;
    }
    if (!validateExclusionZoneName(name)) {
        getLogger().warnStream() << "Cannot append exclusion zone with repeated name";
        return;
    }
    exclusion_zones_.push_back(zone);
}

void ZoneDetector::updateExclusionZone(const std::string& name,
                                       const std::shared_ptr<Zone3dBase>& zone)
{
    if (!zone) {
        getLogger().warnStream() << "Cannot update exclusion zone with empty zone";
        return;
    }
    if (zone->getName().empty()) {
        getLogger().warnStream() << "Cannot update exclusion zone with empty name";
        return;
    }
    // Looks up the entry by its old name and replaces it in place, so the order is kept. When no
    // entry matches, nothing changes.
    for (auto& entry : exclusion_zones_) {
        if (entry && entry->getName() == name) {
            entry = zone;
            return;
        }
    }
}

void ZoneDetector::eraseExclusionZone(const std::string& name)
{
    const auto it = std::find_if(exclusion_zones_.begin(), exclusion_zones_.end(),
                                 [&name](const std::shared_ptr<Zone3dBase>& zone) {
                                     return zone && zone->getName() == name;
                                 });
    // An unknown name is ignored, as erasing the end iterator would be undefined behaviour.
    if (it != exclusion_zones_.end()) {
        exclusion_zones_.erase(it);
    }
}

void ZoneDetector::setExclusionZoneVector(const std::vector<std::shared_ptr<Zone3dBase>>& zones,
                                          bool append)
{
    if (!append) {
        exclusion_zones_.clear();
    }
    for (const auto& zone : zones) {
        // Going through the single append applies the count, length and duplicate checks to each
        // zone; a refused one does not stop those after it.
        appendExclusionZone(zone);
    }
}

// Returns true when the name is still free, comparing it exactly, including case.
bool ZoneDetector::validateExclusionZoneName(std::string name)
{
    for (const auto& zone : exclusion_zones_) {
        if (zone && zone->getName() == name) {
            getLogger().warnStream() << "Duplicate Zone Name Entered";
            return false;
        }
    }
    return true;
}

bool ZoneDetector::validateZoneNameLength(const std::string& name)
{
    return !name.empty() && name.size() <= MAX_ZONE_NAME_LENGTH;
}

int ZoneDetector::getMinPointsFromSensitivity(int sensitivity) const
{
    const auto it = sensitivity_to_min_points_.find(sensitivity);
    // A sensitivity outside the table gives 1, the same as the highest sensitivity.
    return it != sensitivity_to_min_points_.end() ? it->second : 1;
}

// Searches the table backwards by value: 4 points give sensitivity 7. A count without an entry
// gives 10.
int ZoneDetector::getSensitivityFromMinPoints(int minPoints) const
{
    for (const auto& entry : sensitivity_to_min_points_) {
        if (entry.second == minPoints) {
            return entry.first;
        }
    }
    return 10;
}

std::string ZoneDetector::currentAPIVersion()
{
    return std::to_string(CURRENT_API_MAJOR_VERSION) + "." +
           std::to_string(CURRENT_API_MINOR_VERSION);
}

bool ZoneDetector::checkVersion(const std::string& version)
{
    // Starting at zero decides what unreadable text means: sscanf leaves major untouched and the
    // comparison passes. "2.9" also passes, while "3.0" is refused.
    unsigned int major = 0;
    unsigned int minor = 0;
    // Only the major number counts; a text without numbers passes.
    const int scanned = std::sscanf(version.c_str(), "%u.%u", &major, &minor);
    (void)scanned;
    return major <= CURRENT_API_MAJOR_VERSION;
}

} // namespace detection
} // namespace filter
} // namespace korvanta
