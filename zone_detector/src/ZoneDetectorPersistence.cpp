// Loading, saving and validating the zone detector's configuration.
#include "zone_detector/ZoneDetector.h"

#include <cctype>
#include <istream>
#include <sstream>
#include <stdexcept>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

#include "ZoneDetectorLimits.h"
#include "zone_detector/HardwareSignals.h"
#include "zone_detector/Polygon.h"

namespace korvanta {
namespace filter {
namespace detection {

namespace {

// load() accepts both node names, and save() picks one of them from the requested version.
const std::string NODE = "ZoneDetector";
const std::string LEGACY_NODE = "ZoneDetector2D";
constexpr std::size_t MAX_CONFIGURATION_BYTES = 512000;

using korvanta::utils::SettingsPathManager;

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Number of vertices of the polygon at the current zone entry; 0 for other shapes.
int polygonVertexCount(korvanta::SettingsManager& settings)
{
    // The shape is checked first, so a leftover "Polygon" node under another shape does not count.
    // Callers compare the result with the maximum, and 0 lets other shapes pass.
    if (lowerCase(settings.get<std::string>("shape")) != Polygon::TYPE_NAME ||
        !settings.exists("Polygon")) {
        return 0;
    }
    SettingsPathManager polygon(settings, "Polygon", -1);
    return settings.getChildCount("Point");
}

std::string tooManyVerticesError(const std::string& zone)
{
    return "Cannot load configuration file.\nMaximum of " +
           std::to_string(Polygon::MAX_NUM_POLYGON_SIDES) +
           " zone Polygon vertices exceeded in Zone '" + zone + "'.";
}

} // namespace

// Reads a configuration from the current path, first turning the legacy node into the current one.
// This changes the caller's settings object as well, so a second load finds the new name.
void ZoneDetector::load(korvanta::SettingsManager& settings)
{
    if (settings.getChildCount(LEGACY_NODE) > 0) {
        getLogger().debugStream() << "Replacing ZoneDetector2D with ZoneDetector";
        korvanta::SettingsManager::ptree legacy;
        settings.pathPush(LEGACY_NODE, 0, &legacy);
        // The path is popped before the subtree is added again, so the new node lands beside the
        // old one and not inside it.
        settings.pathPop();
        settings.add_child(NODE, legacy);
        settings.deleteChild(LEGACY_NODE);
    }

    if (settings.getChildCount(NODE) > 0) {
        SettingsPathManager node(settings, NODE, -1);
        loadHeader(settings);
        loadZones(settings);
    } else {
        // Without a detector node, zones are looked up directly at the current path and the header
        // values keep what they had.
        loadZones(settings);
    }
}

void ZoneDetector::loadHeader(korvanta::SettingsManager& settings)
{
    // The version is set from this API and not read from the settings, so a later save() writes
    // the current version.
    version_ = currentAPIVersion();
    // The present debounce time is the fallback, so a missing entry leaves it unchanged.
    debounce_time_ = Milliseconds(settings.get<int>("debounceTimeMs", debounce_time_.count()));
    // Settings hold a sensitivity, while the detector works with a point count: 3 becomes 8. A
    // missing entry counts as 10 and gives 1 point.
    min_points_ = getMinPointsFromSensitivity(settings.get<int>("sensitivity", 10));
    const std::string level =
        lowerCase(settings.get<std::string>("triggerActiveLevel", TRIGGER_LEVEL_HIGH));
    if (level == TRIGGER_LEVEL_LOW) {
        trigger_zone_ = TRIGGER_LOW;
    } else if (level == TRIGGER_LEVEL_HIGH) {
        trigger_zone_ = TRIGGER_HIGH;
    } else {
        // The previous trigger level stays in force after the warning.
        getLogger().warnStream() << "Unidentified triggerActiveLevel value";
    }
    if (settings.exists("useSoftwareAPICommand")) {
        use_software_api_command_ = settings.get<bool>("useSoftwareAPICommand");
    }
}

// Replaces all exclusion zones and evaluation fields with those at the current path. Old contents
// go first, so an exception part of the way through leaves the entries loaded until then and not
// the earlier configuration.
void ZoneDetector::loadZones(korvanta::SettingsManager& settings)
{
    exclusion_zones_.clear();
    const int exclusionZones = settings.getChildCount("ExclusionZone");
    for (int i = 0; i < exclusionZones; ++i) {
        auto zone = std::make_shared<Zone3dBase>();
        {
            // The inner block ends the entry's scope, and with it the pushed path, before the zone
            // is stored.
            SettingsPathManager entry(settings, "ExclusionZone", i);
            zone->load(settings);
        }
        exclusion_zones_.push_back(zone);
    }

    // resizeSlots() keeps pointers that already exist, so without this reset a field missing from
    // the new settings would survive the load.
    for (auto& field : evaluation_fields_) {
        field.reset();
    }
    // Also restores the configured slot count if setEvaluationFieldArray() installed a vector of
    // another length; the index check below relies on it.
    resizeSlots();

    for (int i = 0; i < settings.getChildCount("EvaluationField"); ++i) {
        SettingsPathManager entry(settings, "EvaluationField", i);
        // The stored index, not the position in the file, selects the slot: a first entry with
        // index 3 fills slot 3. If two entries name the same slot, the later one replaces the
        // earlier.
        const int index = settings.get<int>("index");
        // Unchecked, an index from the file would write past the slots.
        if (!indexWithin(index, evaluation_fields_.size())) {
            const std::string text = fieldIndexError(index, evaluation_fields_.size());
            getLogger().errorStream() << text;
            throw std::runtime_error(text);
        }
        auto field = std::make_shared<EvaluationField>(settings_.num_zones_per_field);
        // Stored before its contents are read, so the slot already holds this field if loading it
        // throws.
        evaluation_fields_[static_cast<std::size_t>(index)] = field;
        // The exception is caught only to log it, and then passes on to the caller unchanged.
        try {
            field->loadSettings(settings);
        } catch (const std::runtime_error& error) {
            getLogger().errorStream() << error.what();
            throw;
        }
    }
}

void ZoneDetector::save(korvanta::SettingsManager& settings, const std::string& version) const
{
    // Version "1.0" changes only the node name, not the layout beneath it. load() renames that
    // node again.
    SettingsPathManager node(settings, version == "1.0" ? LEGACY_NODE : NODE, -1);
    settings.set<std::string>("version", version_);
    settings.set<int>("debounceTimeMs", debounce_time_.count());
    // Converted back from the point count through the table that loadHeader() uses: 8 points are
    // written as sensitivity 3.
    settings.set<int>("sensitivity", getSensitivityFromMinPoints(min_points_));
    settings.set<std::string>("triggerActiveLevel", trigger_zone_ == TRIGGER_LOW
                                                        ? TRIGGER_LEVEL_LOW
                                                        : TRIGGER_LEVEL_HIGH);
    settings.set<bool>("useSoftwareAPICommand", use_software_api_command_);

    // Counts the entries written and not the list position, so skipped zones leave no gaps.
    // loadZones() reads entries from 0 up to the child count.
    int written = 0;
    for (const auto& zone : exclusion_zones_) {
        // A zone without a footprint has neither name nor shape to write, so it is left out.
        if (!zone || !zone->getZone2d()) {
            continue;
        }
        SettingsPathManager entry(settings, "ExclusionZone", written++);
        settings.set<std::string>("name", zone->getName());
        zone->save(settings);
    }

    int fieldsWritten = 0;
    for (std::size_t i = 0; i < evaluation_fields_.size(); ++i) {
        const auto& field = evaluation_fields_[i];
        if (!field) {
            continue;
        }
        SettingsPathManager fieldEntry(settings, "EvaluationField", fieldsWritten++);
        settings.set<std::string>(
            "name", field->name.empty() ? "EvaluationField" + std::to_string(i) : field->name);
        // Entries are numbered without gaps, so the real slot has to be stored. With slots 0 and 3
        // in use, entries 0 and 1 carry the indexes 0 and 3.
        settings.set<int>("index", static_cast<int>(i));
        int zonesWritten = 0;
        for (std::size_t j = 0; j < field->size(); ++j) {
            const auto zone = field->getZone(j);
            if (!zone || !zone->getZone2d()) {
                continue;
            }
            SettingsPathManager zoneEntry(settings, "Zone", zonesWritten++);
            settings.set<std::string>("name", zone->getName());
            // As for fields, this keeps the zone's slot when empty slots before it were skipped.
            settings.set<int>("index", static_cast<int>(j));
            // Called while the path stands at the zone entry, with the real slot numbers and not
            // the entry counters.
            HardwareSignals::instance().save(settings, static_cast<int>(i), static_cast<int>(j));
            zone->save(settings);
        }
    }
}

// Checks a JSON configuration before it is loaded, working on a local settings object so that the
// detector's fields and zones stay untouched. The first problem found is thrown as
// std::runtime_error; a normal return means that no check failed.
void ZoneDetector::validate(std::istream& in)
{
    std::string text(MAX_CONFIGURATION_BYTES, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to the bytes actually read, so a short input does not reach the parser with
    // trailing zero bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A full buffer alone is no error: exactly 512000 bytes are accepted, and only one more byte,
    // seen through peek(), makes the input too large.
    if (text.size() == MAX_CONFIGURATION_BYTES && in.peek() != std::istream::traits_type::eof()) {
        throw std::runtime_error("Input file size exceeds maximum allowable size of " +
                                 std::to_string(MAX_CONFIGURATION_BYTES) + " bytes.");
    }

    // The settings store refuses input nested too deeply for its parser.
    korvanta::SettingsManager settings;
    std::istringstream stream(text);
    bool loaded = false;
    // The store can report failure by an exception or by returning false; both end as a
    // runtime_error with the store's own message.
    try {
        loaded = settings.loadStream(stream, korvanta::SettingsManager::JSON);
    } catch (const std::exception& error) {
        throw std::runtime_error(error.what());
    }
    if (!loaded) {
        throw std::runtime_error(settings.getLastError());
    }

    // Held by pointer because the node is optional, while its path has to stay open for all checks
    // below. Declared after settings, it is destroyed first and so pops a path on an object that
    // still exists.
    std::unique_ptr<SettingsPathManager> node;
    if (settings.getChildCount(NODE) > 0) {
        node = std::make_unique<SettingsPathManager>(settings, NODE, -1);
    }

    validateExclusionZone(settings);

    // The limits are those of default settings, not the settings_ of this detector.
    const ZoneDetectorSettings limits;
    const int fields = settings.getChildCount("EvaluationField");
    for (int i = 0; i < fields; ++i) {
        SettingsPathManager fieldEntry(settings, "EvaluationField", i);
        const std::string fieldName = settings.get<std::string>("name");
        if (!validateZoneNameLength(fieldName)) {
            throw std::runtime_error("Evaluation Field " + fieldName +
                                     " name string length is outside the limits.");
        }
        const int index = settings.get<int>("index");
        // The same check and wording as in loadZones(), made here before anything is stored.
        if (!indexWithin(index, limits.num_evaluation_fields)) {
            throw std::runtime_error(fieldIndexError(index, limits.num_evaluation_fields));
        }
        const int zones = settings.getChildCount("Zone");
        if (zones == 0) {
            throw std::runtime_error("<EvaluationField> index " + std::to_string(index) +
                                     " does not contain any <Zone> entries");
        }
        for (int j = 0; j < zones; ++j) {
            SettingsPathManager zoneEntry(settings, "Zone", j);
            const std::string zoneName = settings.get<std::string>("name");
            HardwareSignals::instance().validate(settings, i, j);
            if (!validateZoneNameLength(zoneName)) {
                throw std::runtime_error("Zone " + zoneName + " in eval field " + fieldName +
                                         " name string length is outside the limits.");
            }
            // Only the number of points is compared; exactly the maximum is still accepted.
            if (polygonVertexCount(settings) > Polygon::MAX_NUM_POLYGON_SIDES) {
                throw std::runtime_error(tooManyVerticesError(fieldName + ": " + zoneName));
            }
            const int slot = settings.get<int>("index");
            if (!indexWithin(slot, limits.num_zones_per_field)) {
                throw std::runtime_error(
                    zoneIndexError(slot, fieldName, limits.num_zones_per_field));
            }
        }
    }
}

// Checks name length and vertex count of the exclusion zones at the current path, so validate()
// has to open the detector node first. Having no entries is valid, and the first bad one throws.
void ZoneDetector::validateExclusionZone(korvanta::SettingsManager& settings)
{
    const int zones = settings.getChildCount("ExclusionZone");
    for (int i = 0; i < zones; ++i) {
        SettingsPathManager entry(settings, "ExclusionZone", i);
        const std::string name = settings.get<std::string>("name");
        if (!validateZoneNameLength(name)) {
            throw std::runtime_error("Exclusion Zone name (" + name +
                                     ") length is outside the limits.");
        }
        if (polygonVertexCount(settings) > Polygon::MAX_NUM_POLYGON_SIDES) {
            throw std::runtime_error(tooManyVerticesError(name));
        }
    }
}

} // namespace detection
} // namespace filter
} // namespace korvanta
