#pragma once

// The figures of a benchmark run more than once (--benchmark_repetitions, or
// several iterations of a manual-time case): every repetition's value is kept,
// and a summary prints their median and spread (lowest to highest), never one
// repetition taken for the result.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench_support {

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t count = 0;

    bool empty() const { return count == 0; }
};

// The median of an even count is the mean of the two middle values.
inline Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    spread.count = n;
    spread.low = values.front();
    spread.high = values.back();
    spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
}

// "median (low-high)" with the given printf precision and unit after the
// numbers, each scaled by scale; the median alone for one value.
inline std::string describe(const Spread& spread, int precision, double scale = 1.0,
                            const char* unit = "")
{
    char text[128];
    if (spread.count <= 1) {
        std::snprintf(text, sizeof text, "%.*f%s", precision, spread.median * scale, unit);
    } else {
        std::snprintf(text, sizeof text, "%.*f%s (%.*f-%.*f)", precision, spread.median * scale,
                      unit, precision, spread.low * scale, precision, spread.high * scale);
    }
    return text;
}

inline double lowest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

inline double highest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Adds the lowest and the highest repetition to a benchmark's aggregates, so
// that the spread survives --benchmark_report_aggregates_only.
inline benchmark::internal::Benchmark* withSpread(benchmark::internal::Benchmark* bench)
{
    return bench->ComputeStatistics("min", lowest)->ComputeStatistics("max", highest);
}

// The same, for Benchmark::Apply (BENCHMARK(f)->Apply(bench_support::addSpread)).
inline void addSpread(benchmark::internal::Benchmark* bench) { withSpread(bench); }

// Per benchmark (its full name, without the aggregate suffix) and figure, the
// value of every repetition. A figure is a counter of the run (user counters,
// "items_per_second", "bytes_per_second") or REAL_SECONDS, the real (or
// manual) time of one iteration in seconds.
class Repetitions
{
public:
    static constexpr const char* REAL_SECONDS = "real_seconds";

    // Keeps the figures of the repetitions, and the median, lowest and highest
    // aggregates (withSpread) for when only the aggregates are reported.
    void add(const std::vector<benchmark::BenchmarkReporter::Run>& runs)
    {
        using Run = benchmark::BenchmarkReporter::Run;
        for (const auto& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            std::map<std::string, std::vector<double>>* figures = nullptr;
            if (run.run_type == Run::RT_Iteration) {
                figures = &values_[run.run_name.str()];
            } else if (run.aggregate_name == "median" || run.aggregate_name == "min" ||
                       run.aggregate_name == "max") {
                figures = &aggregates_[run.run_name.str()][run.aggregate_name];
                repetitionCount_[run.run_name.str()] = static_cast<std::size_t>(run.repetitions);
            } else {
                continue;
            }
            (*figures)[REAL_SECONDS].push_back(run.GetAdjustedRealTime() /
                                               benchmark::GetTimeUnitMultiplier(run.time_unit));
            for (const auto& [name, counter] : run.counters) {
                (*figures)[name].push_back(counter.value);
            }
        }
    }

    // One repetition's value of a figure that the caller derives from a run.
    void put(const std::string& benchmark, const std::string& figure, double value)
    {
        values_[benchmark][figure].push_back(value);
    }

    // A figure over the repetitions of the benchmark named exactly so.
    Spread get(const std::string& benchmark, const std::string& figure) const
    {
        const auto entry = values_.find(benchmark);
        if (entry != values_.end()) {
            const auto values = entry->second.find(figure);
            if (values != entry->second.end()) {
                return spreadOf(values->second);
            }
        }
        const auto aggregates = aggregates_.find(benchmark);
        if (aggregates == aggregates_.end()) {
            return {};
        }
        const auto one = [&](const char* name, double& value) {
            const auto kind = aggregates->second.find(name);
            if (kind == aggregates->second.end()) {
                return false;
            }
            const auto values = kind->second.find(figure);
            if (values == kind->second.end() || values->second.empty()) {
                return false;
            }
            value = values->second.front();
            return true;
        };
        Spread spread;
        if (!one("median", spread.median)) {
            return {};
        }
        spread.low = spread.median;
        spread.high = spread.median;
        one("min", spread.low);
        one("max", spread.high);
        spread.count = repetitionCount_.at(benchmark);
        return spread;
    }

    // The same for the one benchmark whose name starts with prefix (its
    // arguments and options follow); empty when none or several match.
    Spread find(const std::string& prefix, const std::string& figure) const
    {
        std::set<std::string> matches;
        for (const auto& entry : values_) {
            if (entry.first.compare(0, prefix.size(), prefix) == 0) {
                matches.insert(entry.first);
            }
        }
        for (const auto& entry : aggregates_) {
            if (entry.first.compare(0, prefix.size(), prefix) == 0) {
                matches.insert(entry.first);
            }
        }
        return matches.size() == 1 ? get(*matches.begin(), figure) : Spread();
    }

private:
    using Figures = std::map<std::string, std::vector<double>>;
    // Benchmark, figure, the repetitions' values.
    std::map<std::string, Figures> values_;
    // Benchmark, aggregate (median, min, max), figure, its one value.
    std::map<std::string, std::map<std::string, Figures>> aggregates_;
    std::map<std::string, std::size_t> repetitionCount_;
};

// A console reporter that also keeps the repetitions for the summary.
class KeepingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        repetitions.add(runs);
        ConsoleReporter::ReportRuns(runs);
    }

    Repetitions repetitions;
};

} // namespace bench_support
