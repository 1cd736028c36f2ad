#include "zone_detector/Polygon.h"

#include <limits>

// GCC 12 at -O2 takes the rescale factor and the running envelope inside
// Boost.Geometry's relate algorithms for uninitialised data (a known false
// positive), wherever they are inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry/algorithms/disjoint.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/overlaps.hpp>
#include <boost/geometry/algorithms/within.hpp>
#pragma GCC diagnostic pop

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsPathManager.h>

namespace bg = boost::geometry;

namespace korvanta {
namespace filter {
namespace detection {

const std::string Polygon::TYPE_NAME = "polygon";
const int Polygon::MIN_NUM_POLYGON_SIDES = 3;
const int Polygon::MAX_NUM_POLYGON_SIDES = 16;

namespace {

// Half the sum of (y1 - y2) * (x1 + x2) over the ring's edges, the last one
// back to the first: positive for a clockwise ring.
template <typename Ring>
double ringArea(const Ring& ring)
{
    if (ring.size() < 3) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const BoostPoint& a = ring[i];
        const BoostPoint& b = ring[(i + 1) % ring.size()];
        sum += (a.y() - b.y()) * (a.x() + b.x());
    }
    return sum / 2.0;
}

} // namespace

Polygon::Polygon(const std::string& name) : Zone(name) {}

Polygon::Polygon(const std::string& name, const std::vector<Point>& vertices) : Zone(name)
{
    polygon_.outer().reserve(vertices.size());
    for (const Point& vertex : vertices) {
        polygon_.outer().emplace_back(vertex.x(), vertex.y());
    }
}

Polygon::Polygon(const std::string& name, korvanta::SettingsManager& settings) : Zone(name)
{
    load(settings);
}

Polygon::~Polygon() = default;

std::shared_ptr<Zone> Polygon::makeCopy() const
{
    std::vector<Point> vertices;
    getPolygon(vertices);
    return std::make_shared<Polygon>(name_, vertices);
}

bool Polygon::within(const BoostPolygon& polygon) const { return bg::within(polygon, polygon_); }

bool Polygon::within(const Point& point) const
{
    // A degenerate ring bounds nothing; do not hand it to the library.
    if (polygon_.outer().size() < 3) {
        return false;
    }
    return bg::within(BoostPoint(point.x(), point.y()), polygon_);
}

bool Polygon::intersects(const BoostPolygon& polygon) const
{
    return !bg::disjoint(polygon, polygon_);
}

bool Polygon::overlaps(const BoostPolygon& polygon) const
{
    return bg::overlaps(polygon, polygon_);
}

double Polygon::area() const
{
    double result = 0.0;
    for (const auto& inner : polygon_.inners()) {
        result += ringArea(inner);
    }
    return result + ringArea(polygon_.outer());
}

BoostBox Polygon::envelope() const
{
    if (!polygon_.outer().empty()) {
        BoostBox box;
        bg::envelope(polygon_.outer(), box);
        return box;
    }
    // The library's empty box, widened by whatever the inner rings hold.
    const double big = std::numeric_limits<double>::max();
    const double low = std::numeric_limits<double>::lowest();
    BoostBox box(BoostPoint(big, big), BoostPoint(low, low));
    for (const auto& inner : polygon_.inners()) {
        for (const BoostPoint& p : inner) {
            box.min_corner().x(std::min(box.min_corner().x(), p.x()));
            box.min_corner().y(std::min(box.min_corner().y(), p.y()));
            box.max_corner().x(std::max(box.max_corner().x(), p.x()));
            box.max_corner().y(std::max(box.max_corner().y(), p.y()));
        }
    }
    return box;
}

void Polygon::save(korvanta::SettingsManager& settings) const
{
    settings.set<std::string>("shape", TYPE_NAME);
    korvanta::utils::SettingsPathManager polygonNode(settings, "Polygon", -1);
    int index = 0;
    for (const BoostPoint& vertex : polygon_.outer()) {
        korvanta::utils::SettingsPathManager pointNode(settings, "Point", index++);
        // Vertices are stored in single precision.
        settings.set<float>("x", static_cast<float>(vertex.x()));
        settings.set<float>("y", static_cast<float>(vertex.y()));
    }
}

void Polygon::load(korvanta::SettingsManager& settings)
{
    // The guards pop on every exit, so a failed read leaves the caller's path intact.
    korvanta::utils::SettingsPathManager polygonNode(settings, "Polygon", -1);
    polygon_.outer().clear();
    polygon_.inners().clear();
    for (int i = 0; i < settings.getChildCount("Point"); ++i) {
        korvanta::utils::SettingsPathManager pointNode(settings, "Point", i);
        const double y = settings.get<double>("y");
        const double x = settings.get<double>("x");
        polygon_.outer().emplace_back(x, y);
    }
}

const std::string& Polygon::type() const { return TYPE_NAME; }

void Polygon::getPolygon(std::vector<Point>& vertices) const
{
    for (const BoostPoint& vertex : polygon_.outer()) {
        vertices.emplace_back(vertex.x(), vertex.y());
    }
}

} // namespace detection
} // namespace filter
} // namespace korvanta
