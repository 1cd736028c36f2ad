#include "test_support/RandomZones.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Rectangle.h>
#include <zone_detector/Sector.h>

#include <vector>

namespace korvanta {
namespace test_support {

using namespace filter::detection;

namespace {
constexpr double PI = 3.141592653589793;
}

RandomZones::RandomZones(std::uint32_t seed, double low, double high, double minSize,
                         double maxSize)
    : random_(seed), coordinate_(low, high), size_(minSize, maxSize), angle_(-PI, PI)
{
}

std::shared_ptr<Zone3dBase> RandomZones::next()
{
    const double x = coordinate_(random_);
    const double y = coordinate_(random_);
    std::shared_ptr<Zone> footprint;
    switch (kind_++ % 3) {
    case 0:
        footprint = std::make_shared<Polygon>(
            "p", std::vector<Point>{{x, y},
                                    {x, y + size_(random_)},
                                    {x + size_(random_), y + size_(random_)},
                                    {x + size_(random_), y}});
        break;
    case 1:
        footprint = std::make_shared<Rectangle>(
            "r", std::vector<Point>{{x, y}, {x + size_(random_), y + size_(random_)}},
            angle_(random_) * 180.0 / PI);
        break;
    default:
        footprint = std::make_shared<Sector>("s", angle_(random_), angle_(random_), size_(random_),
                                             Point(x, y));
        break;
    }
    return std::make_shared<Zone3dBase>(footprint);
}

Point RandomZones::point()
{
    const double x = coordinate_(random_);
    return Point(x, coordinate_(random_));
}

} // namespace test_support
} // namespace korvanta
