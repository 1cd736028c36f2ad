// Zone queries per second: which zones hold a point, found through the
// evaluation field's quad tree, a brute-force scan of every zone and
// Boost.Geometry's R-tree (the peer), over the same zones and points.
//
// Every method ends with the exact containment test of its candidates. The
// quad tree and the R-tree callers first test each candidate's bounding box,
// computed once when the zones are set (the R-tree is built from the same
// boxes), so that only candidates whose box holds the point are tested
// exactly. Before timing, the three methods must agree on the zones holding
// every query point; a disagreement fails the case. The counters show the
// candidates a query examines (tree answer) and tests exactly.
//
// Sizes: 4 to 256 zones on a 200 m square, and 1024 zones on a 400 m square
// (the density of 256 on 200 m). The summary after the run gives the CPU time
// per query (a query runs on one thread, and CPU time is what a loaded
// machine disturbs least) and the ratio R-tree time / quad-tree time; with
// --benchmark_repetitions it uses the medians.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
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

using Entry = std::pair<BoostBox, std::size_t>;
using RTree = bgi::rtree<Entry, bgi::quadratic<16>>;

struct Scene
{
    std::vector<std::shared_ptr<Zone3dBase>> zones;
    std::vector<BoostBox> boxes; // per slot
    std::vector<Point> points;
};

// Small zones of every kind scattered over the area, and query points in it.
Scene makeScene(std::size_t zoneCount, double area)
{
    korvanta::test_support::RandomZones random(42, 0.0, area, 1.0, 12.0);
    Scene scene;
    for (std::size_t i = 0; i < zoneCount; ++i) {
        scene.zones.push_back(random.next());
        scene.boxes.push_back(scene.zones.back()->getZone2d()->envelope());
    }
    for (int i = 0; i < 4096; ++i) {
        scene.points.push_back(random.point());
    }
    return scene;
}

bool boxHolds(const BoostBox& box, const Point& p)
{
    return box.min_corner().x() <= p.x() && p.x() <= box.max_corner().x() &&
           box.min_corner().y() <= p.y() && p.y() <= box.max_corner().y();
}

// The three ways of finding the zones that hold a point. Each adds the slots
// of the holding zones to `hits` (in its own order) and counts the
// candidates it examined and tested exactly.
struct Counts
{
    std::size_t examined = 0;
    std::size_t tested = 0;
};

template <typename Out>
void quadTreeHits(const Scene& scene, const EvaluationField& field, const Point& p, Out&& out,
                  Counts& counts)
{
    const auto& candidates =
        field.getPossibleZoneIndices(static_cast<float>(p.x()), static_cast<float>(p.y()));
    counts.examined += candidates.size();
    for (const std::size_t slot : candidates) {
        if (boxHolds(scene.boxes[slot], p)) {
            ++counts.tested;
            if (scene.zones[slot]->getZone2d()->within(p)) {
                out(slot);
            }
        }
    }
}

template <typename Out>
void bruteForceHits(const Scene& scene, const Point& p, Out&& out, Counts& counts)
{
    counts.examined += scene.zones.size();
    counts.tested += scene.zones.size();
    for (std::size_t slot = 0; slot < scene.zones.size(); ++slot) {
        if (scene.zones[slot]->getZone2d()->within(p)) {
            out(slot);
        }
    }
}

template <typename Out>
void rTreeHits(const Scene& scene, const RTree& tree, std::vector<Entry>& candidates,
               const Point& p, Out&& out, Counts& counts)
{
    candidates.clear();
    tree.query(bgi::intersects(BoostPoint(p.x(), p.y())), std::back_inserter(candidates));
    counts.examined += candidates.size();
    counts.tested += candidates.size();
    for (const Entry& entry : candidates) {
        if (scene.zones[entry.second]->getZone2d()->within(p)) {
            out(entry.second);
        }
    }
}

RTree makeRTree(const Scene& scene)
{
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < scene.zones.size(); ++i) {
        entries.emplace_back(scene.boxes[i], i);
    }
    return RTree(entries);
}

// Whether the three methods find the same zones for every query point.
bool methodsAgree(const Scene& scene, const EvaluationField& field, const RTree& tree)
{
    std::vector<Entry> candidates;
    Counts ignored;
    for (const Point& p : scene.points) {
        std::vector<std::size_t> quad;
        std::vector<std::size_t> brute;
        std::vector<std::size_t> rtree;
        quadTreeHits(
            scene, field, p, [&](std::size_t s) { quad.push_back(s); }, ignored);
        bruteForceHits(
            scene, p, [&](std::size_t s) { brute.push_back(s); }, ignored);
        rTreeHits(
            scene, tree, candidates, p, [&](std::size_t s) { rtree.push_back(s); }, ignored);
        std::sort(quad.begin(), quad.end());
        std::sort(rtree.begin(), rtree.end());
        if (quad != brute || rtree != brute) {
            return false;
        }
    }
    return true;
}

// Builds the scene for the case, checks that the methods agree, and runs the
// timed loop over the query points with the given method.
template <typename Query>
void run(benchmark::State& state, Query&& query)
{
    const Scene scene =
        makeScene(static_cast<std::size_t>(state.range(0)), static_cast<double>(state.range(1)));
    EvaluationField field(scene.zones.size());
    field.setZones(scene.zones);
    const RTree tree = makeRTree(scene);
    if (!methodsAgree(scene, field, tree)) {
        state.SkipWithError("the methods disagree on the zones holding a point");
        return;
    }
    std::vector<Entry> candidates;
    Counts counts;
    std::size_t hits = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const Point& p = scene.points[next++ % scene.points.size()];
        query(
            scene, field, tree, candidates, p, [&hits](std::size_t) { ++hits; }, counts);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    const double queries = static_cast<double>(std::max<std::size_t>(1, next));
    state.counters["examined"] = static_cast<double>(counts.examined) / queries;
    state.counters["tested"] = static_cast<double>(counts.tested) / queries;
}

void QuadTreeQuery(benchmark::State& state)
{
    run(state, [](const Scene& scene, const EvaluationField& field, const RTree&,
                  std::vector<Entry>&, const Point& p, auto&& out,
                  Counts& counts) { quadTreeHits(scene, field, p, out, counts); });
}

void BruteForceQuery(benchmark::State& state)
{
    run(state,
        [](const Scene& scene, const EvaluationField&, const RTree&, std::vector<Entry>&,
           const Point& p, auto&& out, Counts& counts) { bruteForceHits(scene, p, out, counts); });
}

void RTreeQuery(benchmark::State& state)
{
    run(state, [](const Scene& scene, const EvaluationField&, const RTree& tree,
                  std::vector<Entry>& candidates, const Point& p, auto&& out,
                  Counts& counts) { rTreeHits(scene, tree, candidates, p, out, counts); });
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const long zones : {4L, 16L, 64L, 256L}) {
        b->Args({zones, 200});
    }
    b->Args({1024, 400});
}

// Keeps the CPU time per query of every case (the median aggregate when
// repetitions were run, else the median of the runs seen) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const auto key = std::make_pair(run.run_name.function_name, run.run_name.args);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[key] = run.GetAdjustedCPUTime();
                }
            } else {
                samples_[key].push_back(run.GetAdjustedCPUTime());
            }
        }
    }

    bool find(const std::string& name, const std::string& args, double& time) const
    {
        const auto key = std::make_pair(name, args);
        const auto median = medians_.find(key);
        if (median != medians_.end()) {
            time = median->second;
            return true;
        }
        const auto seen = samples_.find(key);
        if (seen == samples_.end() || seen->second.empty()) {
            return false;
        }
        std::vector<double> sorted = seen->second;
        std::sort(sorted.begin(), sorted.end());
        time = sorted[sorted.size() / 2];
        return true;
    }

    std::vector<std::string> args() const
    {
        std::vector<std::string> all;
        for (const auto& entry : samples_) {
            if (std::find(all.begin(), all.end(), entry.first.second) == all.end()) {
                all.push_back(entry.first.second);
            }
        }
        for (const auto& entry : medians_) {
            if (std::find(all.begin(), all.end(), entry.first.second) == all.end()) {
                all.push_back(entry.first.second);
            }
        }
        return all;
    }

private:
    using Key = std::pair<std::string, std::string>;
    std::map<Key, double> medians_;
    std::map<Key, std::vector<double>> samples_;
};

void printSummary(const SummaryReporter& reporter)
{
    std::printf("\n%-14s %14s %14s %14s %16s\n", "zones/area m", "quad tree ns", "brute ns",
                "R-tree ns", "R-tree/quad tree");
    std::vector<std::string> args = reporter.args();
    std::sort(args.begin(), args.end(), [](const std::string& a, const std::string& b) {
        return std::stol(a) < std::stol(b);
    });
    for (const std::string& arg : args) {
        double quad = 0;
        double brute = 0;
        double rtree = 0;
        if (!reporter.find("QuadTreeQuery", arg, quad) ||
            !reporter.find("RTreeQuery", arg, rtree)) {
            continue;
        }
        const bool haveBrute = reporter.find("BruteForceQuery", arg, brute);
        std::printf("%-14s %14.1f %14s %14.1f %15.2fx\n", arg.c_str(), quad,
                    haveBrute ? std::to_string(static_cast<long>(brute + 0.5)).c_str() : "-", rtree,
                    rtree / quad);
    }
    std::printf("(CPU time per query; above 1 means the quad tree is faster)\n");
}

} // namespace

BENCHMARK(QuadTreeQuery)->Apply(sizes);
BENCHMARK(BruteForceQuery)->Apply(sizes);
BENCHMARK(RTreeQuery)->Apply(sizes);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
