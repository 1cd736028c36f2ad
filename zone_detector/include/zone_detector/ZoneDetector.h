#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <logging_manager/LoggedComponent.h>

#include "zone_detector/EvaluationField.h"
#include "zone_detector/Zone3dBase.h"
#include "zone_detector/ZoneDetectorSettings.h"

namespace korvanta {
class SettingsManager;

namespace filter {
namespace detection {

/// Default name of the zone detector's configuration file.
extern const std::string DEFAULT_SETTINGS_FILE;
extern const std::string TRIGGER_LEVEL_HIGH;
extern const std::string TRIGGER_LEVEL_LOW;

/// The configuration of object detection in zones: evaluation field slots,
/// exclusion zones, sensitivity, debounce time, trigger level and version.
/// It stores, checks, loads and saves; it never opens a file. One thread at
/// a time.
class ZoneDetector : public LoggedComponent
{
public:
    enum TriggerZoneValue { TRIGGER_LOW = 0, TRIGGER_HIGH = 1 };
    enum DetectionResult { DETECTION_UNKNOWN = -1, DETECTION_CLEAR = 0, DETECTION_DETECTED = 1 };

    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;
    using Milliseconds = std::chrono::duration<int, std::milli>;

    static const std::uint32_t CURRENT_API_MAJOR_VERSION;
    static const std::uint32_t CURRENT_API_MINOR_VERSION;

    explicit ZoneDetector(const ZoneDetectorSettings& settings = ZoneDetectorSettings());
    ZoneDetector(const std::vector<std::shared_ptr<EvaluationField>>& fields,
                 const ZoneDetectorSettings& settings);
    ZoneDetector(const ZoneDetector& other) = default;
    /// Deep: the target gets new zones and fields equal to the source's.
    ZoneDetector& operator=(const ZoneDetector& other);
    ~ZoneDetector() override;

    Milliseconds getDebounceTime() const { return debounce_time_; }
    void setDebounceTime(Milliseconds time) { debounce_time_ = time; }
    int getMinPoints() const { return min_points_; }
    void setMinPoints(int minPoints) { min_points_ = minPoints; }
    TriggerZoneValue getTriggerZone() const { return trigger_zone_; }
    void setTriggerZone(TriggerZoneValue value) { trigger_zone_ = value; }
    bool useSoftwareAPICommand() const { return use_software_api_command_; }
    void setUseSoftwareAPICommand(bool use) { use_software_api_command_ = use; }
    unsigned char getEvaluationFieldIndex() const { return evaluation_field_index_; }
    void setEvaluationFieldIndex(unsigned char index) { evaluation_field_index_ = index; }
    std::string getVersion() const { return version_; }
    const ZoneDetectorSettings& getZoneDetectorSettings() const { return settings_; }

    const std::vector<std::shared_ptr<Zone3dBase>>& getExclusionZoneVector() const
    {
        return exclusion_zones_;
    }
    const std::vector<std::shared_ptr<EvaluationField>>& getEvaluationFieldArray() const
    {
        return evaluation_fields_;
    }
    std::vector<std::shared_ptr<EvaluationField>>& getEvaluationFieldArray()
    {
        return evaluation_fields_;
    }
    void setEvaluationFieldArray(const std::vector<std::shared_ptr<EvaluationField>>& fields);

    // Field numbers outside the slots are ignored (getters answer empty).
    std::shared_ptr<EvaluationField> getEvaluationField(int field) const;
    void setEvaluationField(const std::shared_ptr<EvaluationField>& evaluationField, int field);
    void setZone(const std::shared_ptr<Zone3dBase>& zone, int field, int slot);
    std::shared_ptr<const Zone3dBase> getZone(int field, int slot) const;

    void appendExclusionZone(const std::shared_ptr<Zone3dBase>& zone);
    void updateExclusionZone(const std::string& name, const std::shared_ptr<Zone3dBase>& zone);
    void eraseExclusionZone(const std::string& name);
    void setExclusionZoneVector(const std::vector<std::shared_ptr<Zone3dBase>>& zones, bool append);
    bool validateExclusionZoneName(std::string name);
    static bool validateZoneNameLength(const std::string& name);

    int getMinPointsFromSensitivity(int sensitivity) const;
    int getSensitivityFromMinPoints(int minPoints) const;

    static std::string currentAPIVersion();
    static bool checkVersion(const std::string& version);

    /// Loads the configuration at the settings path ("ZoneDetector", or the
    /// older "ZoneDetector2D", which is renamed). Field and zone indices that
    /// name no slot are refused with std::runtime_error. The settings path
    /// is restored on every exit.
    void load(korvanta::SettingsManager& settings);
    /// Saves at the settings path, under "ZoneDetector2D" for version "1.0".
    void save(korvanta::SettingsManager& settings, const std::string& version) const;
    /// Checks a configuration text (JSON, at most 512000 bytes) before anybody
    /// loads it; throws std::runtime_error or the settings store's exceptions.
    static void validate(std::istream& in);
    static void validateExclusionZone(korvanta::SettingsManager& settings);

private:
    void resizeSlots();
    void loadHeader(korvanta::SettingsManager& settings);
    void loadZones(korvanta::SettingsManager& settings);

    int min_points_ = 1;
    unsigned char evaluation_field_index_ = 0;
    std::vector<std::shared_ptr<EvaluationField>> evaluation_fields_;
    std::vector<std::shared_ptr<Zone3dBase>> exclusion_zones_;
    std::vector<std::vector<std::pair<DetectionResult, TimePoint>>> detection_results_;
    Milliseconds debounce_time_{0};
    std::string version_;
    bool use_software_api_command_ = false;
    TriggerZoneValue trigger_zone_ = TRIGGER_HIGH;
    std::map<int, int> sensitivity_to_min_points_;
    ZoneDetectorSettings settings_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
