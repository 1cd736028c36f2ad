#pragma once

#include <memory>
#include <string>

#include <logging_manager/LoggedComponent.h>

#include "zone_detector/GeometryTypes.h"
#include "zone_detector/Point.h"

namespace korvanta {
class SettingsManager;

namespace filter {
namespace detection {

/// A named planar footprint in the x-y plane of the zone frame.
///
/// The shapes hold no lock: const queries may run concurrently, changes need
/// the caller's own exclusion.
class Zone : public LoggedComponent
{
public:
    explicit Zone(const std::string& name);
    Zone(const Zone& other);
    Zone(Zone&& other) = default;
    Zone& operator=(const Zone& other);
    Zone& operator=(Zone&& other) = default;
    ~Zone() override;

    virtual std::shared_ptr<Zone> makeCopy() const = 0;

    /// Whether the query polygon lies inside the zone.
    virtual bool within(const BoostPolygon& polygon) const = 0;
    /// Whether the point lies inside the zone.
    virtual bool within(const Point& point) const = 0;
    virtual bool intersects(const BoostPolygon& polygon) const = 0;
    virtual bool overlaps(const BoostPolygon& polygon) const = 0;
    virtual double area() const = 0;
    virtual BoostBox envelope() const = 0;

    /// Writes the shape under the settings store's current node.
    virtual void save(korvanta::SettingsManager& settings) const = 0;
    /// Reads the shape from the settings store's current node.
    virtual void load(korvanta::SettingsManager& settings) = 0;

    virtual const std::string& type() const = 0;

    const std::string& name() const { return name_; }
    std::string& name() { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

protected:
    std::string name_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
