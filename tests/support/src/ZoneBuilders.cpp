#include "test_support/ZoneBuilders.h"

#include <vector>

namespace korvanta {
namespace test_support {

using filter::detection::Point;
using filter::detection::Polygon;
using filter::detection::Zone3dBase;

std::shared_ptr<Polygon> boxPolygon(const std::string& name, double x, double y, double width,
                                    double height)
{
    return std::make_shared<Polygon>(
        name, std::vector<Point>{{x, y}, {x, y + height}, {x + width, y + height}, {x + width, y}});
}

std::shared_ptr<Zone3dBase> boxZone(const std::string& name, double x, double y, double width,
                                    double height)
{
    return std::make_shared<Zone3dBase>(boxPolygon(name, x, y, width, height));
}

} // namespace test_support
} // namespace korvanta
