#pragma once

#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "zone_detector/Zone3dBase.h"

namespace korvanta {
namespace filter {
namespace detection {

/// A 3-D zone of the perception server's zone list: identified by a UUID,
/// switchable, and restricted to a set of sensors. Saved and loaded as one
/// "Zone3d" entry of the list under the settings store's current node.
class Zone3dTavrix : public Zone3dBase
{
public:
    /// Stores everything unchanged (a nil id stays nil); enabled, no sensors.
    Zone3dTavrix(std::shared_ptr<Zone> footprint, double zMin, double zMax, boost::uuids::uuid id);
    /// Loads "Zone3d" entry `index` of the current node.
    Zone3dTavrix(korvanta::SettingsManager& settings, int index);
    Zone3dTavrix(const Zone3dTavrix& other) = default;
    Zone3dTavrix(Zone3dTavrix&& other) = default;
    Zone3dTavrix& operator=(const Zone3dTavrix& other) = default;
    Zone3dTavrix& operator=(Zone3dTavrix&& other) = default;
    ~Zone3dTavrix() override;

    using Zone3dBase::load;
    using Zone3dBase::save;

    /// Reads "Zone3d" entry `index`; a nil id is replaced by a new random one.
    virtual void load(korvanta::SettingsManager& settings, int index);
    /// Writes "Zone3d" entry `index`. A zone without footprint is refused
    /// (std::runtime_error) before anything is written: such an entry could
    /// not be loaded back.
    virtual void save(korvanta::SettingsManager& settings, int index) const;

    boost::uuids::uuid getId() const { return id_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::set<std::string> getSpecificSensors() const { return specificSensors_; }
    void setSpecificSensors(const std::vector<std::string>& sensors);

    /// Zones are the same zone when their ids are equal; nothing else counts.
    bool operator==(const Zone3dTavrix& other) const;

private:
    boost::uuids::uuid id_{};
    bool enabled_ = true;
    std::set<std::string> specificSensors_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
