#pragma once

#include <zone_detector/Point.h>
#include <zone_detector/Zone3dBase.h>

#include <cstdint>
#include <memory>
#include <random>

namespace korvanta {
namespace test_support {

// Small zones of every footprint kind, scattered at random over a square
// area, and random points in it: the same seed gives the same zones, so a
// test failure or a benchmark run can be repeated.
class RandomZones
{
public:
    // Zones start anywhere in [low, high) on both axes; their sizes lie in
    // [minSize, maxSize).
    RandomZones(std::uint32_t seed, double low, double high, double minSize, double maxSize);

    // The next zone: a quadrilateral, a rotated rectangle and a sector in turn.
    std::shared_ptr<filter::detection::Zone3dBase> next();
    // A point anywhere in the area.
    filter::detection::Point point();

private:
    std::mt19937 random_;
    std::uniform_real_distribution<double> coordinate_;
    std::uniform_real_distribution<double> size_;
    std::uniform_real_distribution<double> angle_;
    unsigned kind_ = 0;
};

} // namespace test_support
} // namespace korvanta
