// Rebuild of the point-cloud render buffer (four lidars of 115,200 points)
// next to a plain memcpy of the same 16 bytes a point (12 of position, 4 of
// colour): the goal is at least half the memcpy's speed.

#include "scene/TavrixPointcloudMapped.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int LIDARS = 4;
constexpr std::int64_t POINTS = 115200;

StreamCloud cloudOf(const std::string& sensor)
{
    StreamCloud::storage_type columns;
    auto& points = columns.get<StreamCloudPoint>();
    auto& intensities = columns.get<StreamCloudIntensity>();
    points.reserve(POINTS);
    intensities.reserve(POINTS);
    for (std::int64_t i = 0; i < POINTS; ++i) {
        points.push_back(StreamCloudPoint(float(i % 360), float(i / 360), 1.0f));
        intensities.push_back(StreamCloudIntensity{1.0f});
    }
    StreamCloudHeader header;
    header.get<korvanta::kcl::Dim<2, 0>>()[0] = 32;
    header.get<korvanta::kcl::Dim<2, 0>>()[1] = POINTS / 32;
    header.get<korvanta::kcl::SensorID>().value = sensor;
    return StreamCloud(std::move(header), std::move(columns));
}

void BM_CommitFrame(benchmark::State& state)
{
    TavrixPointcloudMapped buffer;
    buffer.setClock([] { return std::int64_t(0); }); // every cloud stays fresh
    for (int s = 0; s < LIDARS; ++s) {
        buffer.addCloud(cloudOf("lidar" + std::to_string(s)));
    }
    for (auto _ : state) {
        buffer.commitFrame();
        benchmark::DoNotOptimize(buffer.vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * LIDARS * POINTS * 16);
}
BENCHMARK(BM_CommitFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy16BytesAPoint(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(LIDARS * POINTS * 16);
    std::vector<char> from(bytes, 1);
    for (auto _ : state) {
        // A fresh, uninitialised target each time, as the rebuild's arrays are.
        std::unique_ptr<char[]> to(new char[bytes]);
        std::memcpy(to.get(), from.data(), bytes);
        benchmark::DoNotOptimize(to.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_Memcpy16BytesAPoint)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the rebuild's speed as a share of memcpy's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double commit = times["BM_CommitFrame"];
        const double copy = times["BM_Memcpy16BytesAPoint"];
        if (commit > 0 && copy > 0) {
            std::cout << "commitFrame " << commit << " ms, memcpy " << copy << " ms: speed ratio "
                      << copy / commit << " (goal >= 0.5)" << std::endl;
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
