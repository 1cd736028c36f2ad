/*
 * Builds a rotated rectangle as a four-vertex polygon from two opposite corners and an angle in
 * degrees. The corners and rotation are the stored definition, and the inherited polygon_ is
 * derived from them by setPolygonCorners(), which has to run after either one changes.
 * Construction, load() and makeCopy() all end in that derivation, while save() writes only the
 * definition. When the number of corners is not two, the polygon stays empty and an error is
 * logged instead of thrown.
 */
#include "zone_detector/Rectangle.h"

#include <cmath>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

namespace korvanta {
namespace filter {
namespace detection {

const std::string Rectangle::TYPE_NAME = "rectangle";

Rectangle::Rectangle(const std::string& name, const std::vector<Point>& corners, double rotation)
    : Polygon(name)
{
    if (corners.size() != 2) {
        getLogger().errorStream() << "Invalid rectangle inputs of corners size " << corners.size();
        return;
    }
    corners_ = {corners[0], corners[1]};
    rotation_ = rotation;
    setPolygonCorners();
}

Rectangle::Rectangle(const std::string& name, korvanta::SettingsManager& settings) : Polygon(name)
{
    load(settings);
}

Rectangle::~Rectangle() = default;

std::shared_ptr<Zone> Rectangle::makeCopy() const
{
    // The constructor derives the polygon again from the two corners, so the copy shares no
    // geometry with this object.
    auto copy =
        std::make_shared<Rectangle>(name_, std::vector<Point>{corners_[0], corners_[1]}, rotation_);
    // A rectangle left empty by a failed construction or load stays empty in
    // its copy, so that the copy answers every query as the original does.
    if (polygon_.outer().empty()) {
        copy->polygon_.outer().clear();
    }
    return copy;
}

void Rectangle::save(korvanta::SettingsManager& settings) const
{
    // Written before the "Rectangle" node is opened, so the shape lands beside that node, where
    // Zone3dBase::loadFootprint() reads it to choose the class.
    settings.set<std::string>("shape", TYPE_NAME);
    korvanta::utils::SettingsPathManager rectangleNode(settings, "Rectangle", -1);
    settings.set<double>("rotation", rotation_);
    for (int i = 0; i < 2; ++i) {
        korvanta::utils::SettingsPathManager pointNode(settings, "Point", i);
        settings.set<double>("x", corners_[i].x());
        settings.set<double>("y", corners_[i].y());
    }
}

void Rectangle::load(korvanta::SettingsManager& settings)
{
    korvanta::utils::SettingsPathManager rectangleNode(settings, "Rectangle", -1);
    // Cleared before the point count is checked, so a reload that fails on the count leaves an
    // empty polygon and not the previous outline.
    polygon_.outer().clear();
    polygon_.inners().clear();
    const double rotation = settings.get<double>("rotation");
    rotation_ = rotation;
    const int count = settings.getChildCount("Point");
    if (count != 2) {
        getLogger().errorStream() << "Rectangle defined from file must have two points but has "
                                  << count;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        korvanta::utils::SettingsPathManager pointNode(settings, "Point", i);
        const double y = settings.get<double>("y");
        const double x = settings.get<double>("x");
        corners_[i].set(x, y);
    }
    setPolygonCorners();
}

const std::string& Rectangle::type() const { return TYPE_NAME; }

// Appends the two corners without clearing the vector, so entries the caller already had stay in
// front.
void Rectangle::getRectangle(std::vector<Point>& corners, double& rotation) const
{
    corners.push_back(corners_[0]);
    corners.push_back(corners_[1]);
    rotation = rotation_;
}

void Rectangle::setPolygonCorners()
{
    const double x0 = corners_[0].x();
    const double y0 = corners_[0].y();
    const double x1 = corners_[1].x();
    const double y1 = corners_[1].y();
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    // The rotation is kept in degrees, and std::cos and std::sin take radians.
    const double t = rotation_ * M_PI / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);

    ZonePolygon polygon;
    // Each corner is turned counterclockwise about the centre. Corners (0,0) and (4,2) at 90
    // degrees have centre (2,1); (0,0) has offset (-2,-1) and lands on (3,-1).
    for (const Point& p : {Point(x0, y0), Point(x0, y1), Point(x1, y1), Point(x1, y0)}) {
        const double dx = p.x() - cx;
        const double dy = p.y() - cy;
        polygon.outer().emplace_back(cx + c * dx - s * dy, cy + s * dx + c * dy);
    }
    polygon_ = std::move(polygon);
}

} // namespace detection
} // namespace filter
} // namespace korvanta
