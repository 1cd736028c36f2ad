/*
 * Answers point and polygon queries against a circular sector given by an origin, a radius and two
 * angles in radians. Both angles pass through setAngles(), which folds them into one turn, and the
 * other methods rely on that range. The sweep runs counterclockwise from minAngle_ to maxAngle_,
 * so a minimum above the maximum means a sector that crosses the pi direction, and nearly equal
 * angles mean a full disc. The polygon queries test vertices through the point query.
 */
#include "zone_detector/Sector.h"

#include <algorithm>
#include <cmath>

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

namespace korvanta {
namespace filter {
namespace detection {

const std::string Sector::TYPE_NAME = "sector";

namespace {
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
// Angles closer than this make the sector a full disc.
constexpr double FULL_DISC_TOLERANCE = 1e-4;
} // namespace

Sector::Sector(const std::string& name, double minAngle, double maxAngle, double radius)
    : Zone(name), radius_(radius)
{
    setAngles(minAngle, maxAngle);
}

Sector::Sector(const std::string& name, double minAngle, double maxAngle, double radius,
               const Point& origin)
    : Zone(name), radius_(radius), origin_(origin)
{
    setAngles(minAngle, maxAngle);
}

Sector::Sector(const std::string& name, korvanta::SettingsManager& settings) : Zone(name)
{
    load(settings);
}

Sector::~Sector() = default;

// Maps an angle into the range from -pi up to but not including pi, the scale of atan2. With
// 3pi/2, w is 1.25, its fraction 0.25 gives pi/2, and subtracting pi yields -pi/2. std::floor
// rounds downwards, so negative angles fold the same way.
double Sector::normalizeAngle(double angle)
{
    const double w = (angle + PI) / TWO_PI;
    return (w - std::floor(w)) * TWO_PI - PI;
}

// Bounds a whole turn apart, such as 0 and 2pi, fold to the same value, which is how isFullDisc()
// recognises a disc.
void Sector::setAngles(double minAngle, double maxAngle)
{
    minAngle_ = normalizeAngle(minAngle);
    maxAngle_ = normalizeAngle(maxAngle);
}

bool Sector::isFullDisc() const { return std::fabs(minAngle_ - maxAngle_) < FULL_DISC_TOLERANCE; }

double Sector::span() const
{
    double span = maxAngle_ - minAngle_;
    // A non-positive difference means the sweep crosses pi: from 3pi/4 to -3pi/4 the difference is
    // -3pi/2, and the span becomes pi/2. Equal angles give a full turn.
    if (span <= 0.0) {
        span += TWO_PI;
    }
    return span;
}

std::shared_ptr<Zone> Sector::makeCopy() const
{
    return std::make_shared<Sector>(name_, minAngle_, maxAngle_, radius_, origin_);
}

bool Sector::within(const Point& point) const
{
    const double dx = point.x() - origin_.x();
    const double dy = point.y() - origin_.y();
    // Comparing squares avoids a square root; a point exactly on the arc passes.
    if (dx * dx + dy * dy > radius_ * radius_) {
        return false;
    }
    // Has to precede the angle test, because bounds such as 0 and 0.00005 would otherwise admit
    // only a sliver of the disc.
    if (isFullDisc()) {
        return true;
    }
    const double theta = std::atan2(dy, dx);
    const double lo = std::min(minAngle_, maxAngle_);
    const double hi = std::max(minAngle_, maxAngle_);
    // For a sector from 3pi/4 to -3pi/4, lo and hi enclose the part outside the sector, so theta 0
    // is in range and gets rejected below, while theta 3 is out of range and accepted.
    const bool inRange = lo <= theta && theta <= hi;
    // minAngle > maxAngle: the sector wraps through +-pi.
    return minAngle_ < maxAngle_ ? inRange : !inRange;
}

bool Sector::within(const BoostPolygon& polygon) const
{
    return std::all_of(polygon.outer().begin(), polygon.outer().end(),
                       [this](const BoostPoint& p) { return within(Point(p.x(), p.y())); });
}

bool Sector::intersects(const BoostPolygon& polygon) const
{
    bool anyInside = false;
    bool anyOutside = false;
    for (const BoostPoint& p : polygon.outer()) {
        if (within(Point(p.x(), p.y()))) {
            anyInside = true;
        } else {
            anyOutside = true;
        }
        // One vertex on each side settles the answer, so the remaining vertices need no test.
        if (anyInside && anyOutside) {
            return true;
        }
    }
    return false;
}

bool Sector::overlaps(const BoostPolygon& polygon) const { return intersects(polygon); }

double Sector::area() const { return span() * radius_ * radius_ / 2.0; }

// Works on a unit circle around zero and scales at the end. Starting the four bounds at zero keeps
// the sector's tip in the box.
BoostBox Sector::envelope() const
{
    const double sweep = span();
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    // Axis directions the arc passes through, in the order 0, pi/2, pi, -pi/2.
    const double axes[4] = {0.0, PI / 2.0, PI, -PI / 2.0};
    for (int i = 0; i < 4; ++i) {
        // Distance from the start angle to the axis, measured counterclockwise. For a sector from
        // pi/4 to 3pi/4 the sweep is pi/2; only the pi/2 axis, at distance pi/4, falls inside it,
        // so maxY becomes 1 and the end angles give x bounds of about -0.71 and 0.71.
        double d = axes[i] - minAngle_;
        if (d < 0.0) {
            d += TWO_PI;
        }
        if (sweep > d) {
            switch (i) {
            case 0: maxX = 1.0; break;
            case 1: maxY = 1.0; break;
            case 2: minX = -1.0; break;
            default: minY = -1.0; break;
            }
        }
    }
    for (double angle : {minAngle_, maxAngle_}) {
        minX = std::min(minX, std::cos(angle));
        maxX = std::max(maxX, std::cos(angle));
        minY = std::min(minY, std::sin(angle));
        maxY = std::max(maxY, std::sin(angle));
    }
    return BoostBox(BoostPoint(origin_.x() + minX * radius_, origin_.y() + minY * radius_),
                    BoostPoint(origin_.x() + maxX * radius_, origin_.y() + maxY * radius_));
}

void Sector::save(korvanta::SettingsManager& settings) const
{
    settings.set<std::string>("shape", TYPE_NAME);
    korvanta::utils::SettingsPathManager sectorNode(settings, "Sector", -1);
    settings.set<double>("minAngle", minAngle_);
    // A full disc is written as a sweep of a full turn; loading wraps it back.
    settings.set<double>("maxAngle", isFullDisc() ? maxAngle_ + TWO_PI : maxAngle_);
    settings.set<double>("radius", radius_);
}

void Sector::load(korvanta::SettingsManager& settings)
{
    korvanta::utils::SettingsPathManager sectorNode(settings, "Sector", -1);
    const double maxAngle = settings.get<double>("maxAngle");
    const double minAngle = settings.get<double>("minAngle");
    setAngles(minAngle, maxAngle);
    radius_ = settings.get<double>("radius");
}

const std::string& Sector::type() const { return TYPE_NAME; }

void Sector::getSector(double& minAngle, double& maxAngle, double& radius) const
{
    minAngle = minAngle_;
    maxAngle = maxAngle_;
    radius = radius_;
}

// Nothing has to be recomputed, since the queries read the origin when they run.
void Sector::setOrigin(double x, double y) { origin_.set(x, y); }

} // namespace detection
} // namespace filter
} // namespace korvanta
