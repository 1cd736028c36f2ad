#pragma once

#include <string>
#include <vector>

#include "zone_detector/Zone.h"

namespace korvanta {
namespace filter {
namespace detection {

/// A zone bounded by a clockwise, open polygon. Only the outer ring is ever
/// filled. The vertex count is not checked against the side limits: a
/// polygon of fewer than three vertices simply contains nothing.
class Polygon : public Zone
{
public:
    static const std::string TYPE_NAME;
    static const int MIN_NUM_POLYGON_SIDES;
    static const int MAX_NUM_POLYGON_SIDES;

    explicit Polygon(const std::string& name);
    /// Keeps the vertices as given: not closed, not reoriented, not validated.
    Polygon(const std::string& name, const std::vector<Point>& vertices);
    Polygon(const std::string& name, korvanta::SettingsManager& settings);
    Polygon(const Polygon& other) = default;
    Polygon(Polygon&& other) = default;
    Polygon& operator=(const Polygon& other) = default;
    Polygon& operator=(Polygon&& other) = default;
    ~Polygon() override;

    std::shared_ptr<Zone> makeCopy() const override;
    bool within(const BoostPolygon& polygon) const override;
    bool within(const Point& point) const override;
    bool intersects(const BoostPolygon& polygon) const override;
    bool overlaps(const BoostPolygon& polygon) const override;
    /// Signed: positive for clockwise vertices, negative for counter-clockwise.
    double area() const override;
    BoostBox envelope() const override;
    void save(korvanta::SettingsManager& settings) const override;
    void load(korvanta::SettingsManager& settings) override;
    const std::string& type() const override;

    /// Appends the outer ring's vertices, in ring order, to `vertices`.
    void getPolygon(std::vector<Point>& vertices) const;

protected:
    ZonePolygon polygon_;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
