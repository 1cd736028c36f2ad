/*
 * Adds an identity, an enabled flag and a set of lidar names to a height-bounded zone, and stores
 * them as an indexed "Zone3d" entry. Equality rests on the id alone, so two zones with the same
 * geometry can differ and an edited zone still equals its former self. Loading and saving open the
 * entry themselves, so the caller's path has to stand at its parent. The footprint is read and
 * written by the shared base code and shape classes.
 */
#include "zone_detector/Zone3dTavrix.h"

#include <stdexcept>

#include <boost/lexical_cast.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

namespace korvanta {
namespace filter {
namespace detection {

namespace {

std::string joinNames(const std::set<std::string>& names)
{
    std::string text;
    // The set iterates in sorted order, so the logged text does not depend on the order of
    // insertion.
    for (const std::string& name : names) {
        text += name;
        text += ' ';
    }
    return text;
}

} // namespace

Zone3dTavrix::Zone3dTavrix(std::shared_ptr<Zone> footprint, double zMin, double zMax,
                           boost::uuids::uuid id)
    : Zone3dBase("Zone3d", std::move(footprint), zMin, zMax), id_(id)
{
}

// Starts without a footprint; if load() meets an unknown shape, the zone is constructed all the
// same and keeps none.
Zone3dTavrix::Zone3dTavrix(korvanta::SettingsManager& settings, int index)
    : Zone3dBase("Zone3d", nullptr, 0.0, 20.0)
{
    load(settings, index);
}

Zone3dTavrix::~Zone3dTavrix() = default;

void Zone3dTavrix::load(korvanta::SettingsManager& settings, int index)
{
    // Popped on every exit: a failed load leaves the caller's path intact.
    korvanta::utils::SettingsPathManager entry(settings, "Zone3d", index);

    enabled_ = settings.get<bool>("enabled", true);

    // Text that is no valid uuid makes the cast throw, and the constructor lets that exception
    // through.
    id_ = boost::lexical_cast<boost::uuids::uuid>(settings.get<std::string>("id"));
    // A nil id would make unrelated zones compare equal, so it is replaced with a fresh one.
    if (id_.is_nil()) {
        // The random generator reads the operating system's cryptographic source.
        id_ = boost::uuids::random_generator()();
    }

    // Cleared even when the "Sensors" node is absent, so a reload keeps no names from the earlier
    // settings.
    specificSensors_.clear();
    if (settings.exists("Sensors")) {
        korvanta::utils::SettingsPathManager sensors(settings, "Sensors", -1);
        for (int i = 0; i < settings.getChildCount("lidar"); ++i) {
            specificSensors_.insert(settings.getAtIndex<std::string>("lidar", i));
        }
    }

    const std::string name = settings.get<std::string>("name");
    loadFootprint(settings, name);
    // No fallback is passed for the heights here, unlike in Zone3dBase::load().
    zMin = settings.get<double>("zMin");
    zMax = settings.get<double>("zMax");
}

void Zone3dTavrix::save(korvanta::SettingsManager& settings, int index) const
{
    // Checked before the entry is opened, so a refused save writes nothing to the settings.
    if (!footprint_) {
        // Without "id", "name" and shape the entry could not be read back.
        const std::string text =
            "Cannot save zone " + boost::uuids::to_string(id_) + " without a footprint";
        getLogger().errorStream() << text;
        throw std::runtime_error(text);
    }

    korvanta::utils::SettingsPathManager entry(settings, "Zone3d", index);
    settings.set<bool>("enabled", enabled_);
    settings.set<std::string>("id", boost::lexical_cast<std::string>(id_));
    settings.set<std::string>("name", footprint_->name());
    footprint_->save(settings);
    settings.set<double>("zMin", zMin);
    settings.set<double>("zMax", zMax);
    // An empty set writes no node, which load() reads back as an empty set.
    if (!specificSensors_.empty()) {
        korvanta::utils::SettingsPathManager sensors(settings, "Sensors", -1);
        for (const std::string& sensor : specificSensors_) {
            // The names share one key, so they are added one after another and load() fetches them
            // by index.
            settings.add<std::string>("lidar", sensor);
        }
    }
}

void Zone3dTavrix::setSpecificSensors(const std::vector<std::string>& sensors)
{
    getLogger().debugStream() << "Exclusion sensors before setting: "
                              << joinNames(specificSensors_);
    specificSensors_.clear();
    // Replaces the whole selection; repeated names collapse into one.
    specificSensors_.insert(sensors.begin(), sensors.end());
    getLogger().debugStream() << "Exclusion sensors after setting: " << joinNames(specificSensors_);
}

bool Zone3dTavrix::operator==(const Zone3dTavrix& other) const { return id_ == other.id_; }

} // namespace detection
} // namespace filter
} // namespace korvanta
