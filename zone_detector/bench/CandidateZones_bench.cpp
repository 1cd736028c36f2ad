// Candidate-zone queries per second: the evaluation field's quad tree, a
// brute-force scan of every zone and Boost.Geometry's R-tree, over the same
// zones and points. Each query ends with the exact containment test of its
// candidates, so all three produce the same answer.
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <test_support/RandomZones.h>

#include "zone_detector/EvaluationField.h"
#include "zone_detector/Zone3dBase.h"

using namespace korvanta::filter::detection;
namespace bgi = boost::geometry::index;

namespace {

// Stays fixed while the zone count varies, so more zones also means denser zones: 256 zones lie 64
// times as densely as 4.
constexpr double AREA = 200.0;

struct Scene
{
    // A zone's position here is its slot, the index that both trees hand back as a candidate.
    std::vector<std::shared_ptr<Zone3dBase>> zones;
    std::vector<Point> points;
};

// Small zones of every kind scattered over the area, and query points in it.
Scene makeScene(std::size_t zoneCount)
{
    // Each benchmark builds its own scene, so comparing them over equal input rests on these
    // constant arguments and on the order of draws, zones first and then points.
    korvanta::test_support::RandomZones random(42, 0.0, AREA, 1.0, 12.0);
    Scene scene;
    for (std::size_t i = 0; i < zoneCount; ++i) {
        scene.zones.push_back(random.next());
    }
    for (int i = 0; i < 4096; ++i) {
        scene.points.push_back(random.point());
    }
    return scene;
}

void QuadTreeQuery(benchmark::State& state)
{
    const Scene scene = makeScene(static_cast<std::size_t>(state.range(0)));
    EvaluationField field(scene.zones.size());
    // Must get the zones in scene order, because the loop uses the returned indices on
    // scene.zones.
    field.setZones(scene.zones);
    std::size_t hits = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        // Cycles through the points: with 4096 of them, query 4096 takes point 0 again.
        const Point& p = scene.points[next++ % scene.points.size()];
        const auto& candidates =
            field.getPossibleZoneIndices(static_cast<float>(p.x()), static_cast<float>(p.y()));
        for (const std::size_t slot : candidates) {
            // Every candidate gets the exact test, with no bounding box test before it, so a
            // longer candidate list costs time directly.
            hits += scene.zones[slot]->getZone2d()->within(p) ? 1 : 0;
        }
    }
    // Keeps the otherwise unused sum alive, so the compiler cannot drop the containment tests.
    benchmark::DoNotOptimize(hits);
    // One iteration is one query, which makes items per second queries per second.
    state.SetItemsProcessed(state.iterations());
}

void BruteForceQuery(benchmark::State& state)
{
    const Scene scene = makeScene(static_cast<std::size_t>(state.range(0)));
    std::size_t hits = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const Point& p = scene.points[next++ % scene.points.size()];
        for (const auto& zone : scene.zones) {
            // The baseline cost: 256 zones mean 256 exact tests per query.
            hits += zone->getZone2d()->within(p) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

void RTreeQuery(benchmark::State& state)
{
    const Scene scene = makeScene(static_cast<std::size_t>(state.range(0)));
    using Entry = std::pair<BoostBox, std::size_t>;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < scene.zones.size(); ++i) {
        entries.emplace_back(scene.zones[i]->getZone2d()->envelope(), i);
    }
    // Built from the full range before the timed loop, so construction is not measured.
    const bgi::rtree<Entry, bgi::quadratic<16>> tree(entries);
    std::vector<Entry> candidates;
    std::size_t hits = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const Point& p = scene.points[next++ % scene.points.size()];
        // The query appends, so without this the candidates of earlier points would be tested
        // again; the capacity is kept between queries.
        candidates.clear();
        tree.query(bgi::intersects(BoostPoint(p.x(), p.y())), std::back_inserter(candidates));
        for (const Entry& entry : candidates) {
            hits += scene.zones[entry.second]->getZone2d()->within(p) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Runs with 4, 16, 64 and 256 zones.
BENCHMARK(QuadTreeQuery)->RangeMultiplier(4)->Range(4, 256);
BENCHMARK(BruteForceQuery)->RangeMultiplier(4)->Range(4, 256);
BENCHMARK(RTreeQuery)->RangeMultiplier(4)->Range(4, 256);

BENCHMARK_MAIN();
