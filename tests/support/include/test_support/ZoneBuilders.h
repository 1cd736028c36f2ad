#pragma once

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dBase.h>

#include <memory>
#include <string>

namespace korvanta {
namespace test_support {

// An axis-aligned box footprint with its lower-left corner at (x, y),
// vertices in clockwise order from that corner.
std::shared_ptr<filter::detection::Polygon> boxPolygon(const std::string& name, double x, double y,
                                                       double width, double height);

// A zone over boxPolygon() with the zone's default heights.
std::shared_ptr<filter::detection::Zone3dBase> boxZone(const std::string& name, double x, double y,
                                                       double width, double height);

} // namespace test_support
} // namespace korvanta
