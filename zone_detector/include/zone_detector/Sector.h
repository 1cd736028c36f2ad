#pragma once

#include <string>

#include "zone_detector/Zone.h"

namespace korvanta {
namespace filter {
namespace detection {

/// A circular sector around an apex. Both angles (radians) are kept
/// normalised into [-pi, pi); when minAngle > maxAngle the sector wraps
/// through +-pi, and angles closer than 1e-4 make it a full disc.
class Sector : public Zone
{
public:
    static const std::string TYPE_NAME;

    Sector(const std::string& name, double minAngle, double maxAngle, double radius);
    Sector(const std::string& name, double minAngle, double maxAngle, double radius,
           const Point& origin);
    /// The origin is not part of the settings layout: it stays at (0, 0).
    Sector(const std::string& name, korvanta::SettingsManager& settings);
    Sector(const Sector& other) = default;
    Sector(Sector&& other) = default;
    Sector& operator=(const Sector& other) = default;
    Sector& operator=(Sector&& other) = default;
    ~Sector() override;

    std::shared_ptr<Zone> makeCopy() const override;
    /// True when every vertex of the outer ring is within the sector.
    bool within(const BoostPolygon& polygon) const override;
    bool within(const Point& point) const override;
    /// True only when some vertices are inside and some are outside: a
    /// polygon wholly inside (or wholly outside) does not intersect.
    bool intersects(const BoostPolygon& polygon) const override;
    /// The same answer as intersects().
    bool overlaps(const BoostPolygon& polygon) const override;
    double area() const override;
    BoostBox envelope() const override;
    void save(korvanta::SettingsManager& settings) const override;
    void load(korvanta::SettingsManager& settings) override;
    const std::string& type() const override;

    void getSector(double& minAngle, double& maxAngle, double& radius) const;
    void setOrigin(double x, double y);
    const Point& origin() const { return origin_; }

    /// Wraps an angle into [-pi, pi).
    static double normalizeAngle(double angle);

private:
    void setAngles(double minAngle, double maxAngle);
    double span() const;
    bool isFullDisc() const;

    double radius_ = 0.0;
    double minAngle_ = 0.0;
    double maxAngle_ = 0.0;
    Point origin_{0.0, 0.0};
};

} // namespace detection
} // namespace filter
} // namespace korvanta
