// Cost of firing a kcl::Signal with 0, 1 and 8 slots, next to boost::signals2
// doing the same work, and the ratio of the two.
#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/signals2/signal.hpp>

#include "core/Signal.h"

namespace {

std::int64_t sink = 0;

void slot(int value)
{
    sink += value;
    benchmark::DoNotOptimize(sink);
}

void kclSignal(benchmark::State& state)
{
    korvanta::kcl::Signal<int> signal;
    for (int i = 0; i < state.range(0); ++i) {
        signal.connect(&slot);
    }
    int value = 0;
    for (auto _ : state) {
        signal(++value);
    }
}

void boostSignal(benchmark::State& state)
{
    boost::signals2::signal<void(int)> signal;
    for (int i = 0; i < state.range(0); ++i) {
        signal.connect(&slot);
    }
    int value = 0;
    for (auto _ : state) {
        signal(++value);
    }
}

BENCHMARK(kclSignal)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(boostSignal)->Arg(0)->Arg(1)->Arg(8);

// Prints the usual console table, then boost time over kcl time per slot
// count. With --benchmark_repetitions the medians are compared (also when only
// the aggregates are reported); otherwise the median of the runs seen.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string& slots = run.run_name.args;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[slots][name] = run.GetAdjustedRealTime();
                }
            } else {
                samples_[slots][name].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median aggregate of the case, else the median of its runs; 0 when
    // the case did not run.
    double time(const std::string& slots, const std::string& name) const
    {
        const auto median = medians_.find(slots);
        if (median != medians_.end() && median->second.count(name) != 0) {
            return median->second.at(name);
        }
        const auto seen = samples_.find(slots);
        if (seen == samples_.end() || seen->second.count(name) == 0) {
            return 0;
        }
        std::vector<double> sorted = seen->second.at(name);
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    void printRatios(std::ostream& out) const
    {
        out << "\nslots  kcl::Signal [ns]  boost::signals2 [ns]  boost/kcl\n";
        std::set<std::string> slotCounts;
        for (const auto& entry : samples_) {
            slotCounts.insert(entry.first);
        }
        for (const auto& entry : medians_) {
            slotCounts.insert(entry.first);
        }
        for (const std::string& slots : slotCounts) {
            const double kcl = time(slots, "kclSignal");
            const double boost = time(slots, "boostSignal");
            if (kcl <= 0 || boost <= 0) {
                continue;
            }
            out << std::setw(5) << slots << std::fixed << std::setprecision(1) << std::setw(18)
                << kcl << std::setw(22) << boost << std::setprecision(2) << std::setw(11)
                << boost / kcl << "\n";
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> medians_;
    std::map<std::string, std::map<std::string, std::vector<double>>> samples_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
