// Cost of firing a kcl::Signal with 0, 1 and 8 slots, next to boost::signals2
// doing the same work, and the ratio of the two.
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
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
    for (int i = 0; i < state.range(0); ++i)
    {
        signal.connect(&slot);
    }
    int value = 0;
    for (auto _ : state)
    {
        signal(++value);
    }
}

void boostSignal(benchmark::State& state)
{
    boost::signals2::signal<void(int)> signal;
    for (int i = 0; i < state.range(0); ++i)
    {
        signal.connect(&slot);
    }
    int value = 0;
    for (auto _ : state)
    {
        signal(++value);
    }
}

BENCHMARK(kclSignal)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(boostSignal)->Arg(0)->Arg(1)->Arg(8);

// Prints the usual console table, then boost time over kcl time per slot count.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            {
                const std::string name = run.benchmark_name();
                const auto slash = name.find('/');
                times_[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(std::ostream& out) const
    {
        out << "\nslots  kcl::Signal [ns]  boost::signals2 [ns]  boost/kcl\n";
        for (const auto& [slots, byName] : times_)
        {
            const auto kcl = byName.find("kclSignal");
            const auto boost = byName.find("boostSignal");
            if (kcl == byName.end() || boost == byName.end())
            {
                continue;
            }
            out << std::setw(5) << slots << std::fixed << std::setprecision(1) << std::setw(18) << kcl->second
                << std::setw(22) << boost->second << std::setprecision(2) << std::setw(11)
                << boost->second / kcl->second << "\n";
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
