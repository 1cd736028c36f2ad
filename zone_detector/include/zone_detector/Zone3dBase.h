#pragma once

#include <memory>
#include <string>

#include <logging_manager/LoggedComponent.h>

#include "zone_detector/GeometryTypes.h"
#include "zone_detector/Zone.h"

namespace korvanta {
class SettingsManager;

namespace filter {
namespace detection {

/// A planar footprint extruded over a height band [zMin, zMax].
///
/// Copies share the footprint object: renaming it through one zone renames
/// it for every copy.
class Zone3dBase : public LoggedComponent
{
public:
    static const float DEFAULT_Z_MIN;
    static const float DEFAULT_Z_MAX;

    explicit Zone3dBase(std::shared_ptr<Zone> footprint = nullptr, double zMin = 0.0,
                        double zMax = 20.0);
    Zone3dBase(const Zone3dBase& other) = default;
    Zone3dBase(Zone3dBase&& other) = default;
    Zone3dBase& operator=(const Zone3dBase& other) = default;
    Zone3dBase& operator=(Zone3dBase&& other) = default;
    ~Zone3dBase() override;

    /// Reads name, shape and band from the settings store's current node.
    virtual void load(korvanta::SettingsManager& settings);
    /// Writes name, shape and band (single precision) to the current node;
    /// a zone without footprint writes nothing.
    virtual void save(korvanta::SettingsManager& settings) const;

    std::shared_ptr<const Zone> getZone2d() const { return footprint_; }
    /// An empty pointer is ignored: the old footprint stays.
    void setZone2d(std::shared_ptr<Zone> footprint);

    /// The footprint's name; empty without a footprint.
    std::string getName() const;
    /// Renames the footprint (shared with every copy); nothing without one.
    void setName(const std::string& name);

    double getZMin() const { return zMin; }
    double getZMax() const { return zMax; }
    void setZMin(double value) { zMin = value; }
    void setZMax(double value) { zMax = value; }
    double getHeight() const { return zMax - zMin; }

    // The queries test the height band first (bounds included, NaN fails) and
    // consult the footprint only when the band test passes. Without a
    // footprint there is no area to be in: the answer is false.
    bool within(double x, double y, double z) const;
    bool within(BoostPolygon polygon, float low, float high) const;
    bool overlaps(BoostPolygon polygon, float low, float high) const;
    /// True when [low, high] meets the band and the footprint intersects.
    bool intersects(BoostPolygon polygon, float low, float high) const;

protected:
    Zone3dBase(const std::string& loggerName, std::shared_ptr<Zone> footprint, double zMin,
               double zMax);

    /// Builds the footprint named by the current node's "shape"; an unknown
    /// shape is logged and leaves the footprint as it was.
    void loadFootprint(korvanta::SettingsManager& settings, const std::string& name);

    std::shared_ptr<Zone> footprint_;

public:
    double zMin;
    double zMax;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
