#pragma once

#include <array>
#include <string>
#include <vector>

#include "zone_detector/Polygon.h"

namespace korvanta {
namespace filter {
namespace detection {

/// A polygon zone derived from two opposite corners and a rotation in degrees
/// about their centre.
class Rectangle : public Polygon
{
public:
    static const std::string TYPE_NAME;

    /// With other than exactly two corners the error is logged and the
    /// rectangle stays empty.
    Rectangle(const std::string& name, const std::vector<Point>& corners, double rotation);
    Rectangle(const std::string& name, korvanta::SettingsManager& settings);
    Rectangle(const Rectangle& other) = default;
    Rectangle(Rectangle&& other) = default;
    Rectangle& operator=(const Rectangle& other) = default;
    Rectangle& operator=(Rectangle&& other) = default;
    ~Rectangle() override;

    std::shared_ptr<Zone> makeCopy() const override;
    void save(korvanta::SettingsManager& settings) const override;
    void load(korvanta::SettingsManager& settings) override;
    const std::string& type() const override;

    /// Appends the first and the second corner and sets the rotation (degrees).
    void getRectangle(std::vector<Point>& corners, double& rotation) const;

private:
    void setPolygonCorners();

    std::array<Point, 2> corners_{};
    double rotation_ = 0.0;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
