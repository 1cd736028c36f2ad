// A setting's description made one line for the basic settings' tooltip: a
// line break followed by a run of N blanks, as a server's reply may hold.
// (a) replaces "\n  " by "\n " until none is left, one blank of the run per
// pass over the text (N passes); (b) is setting_values::oneLineDescription,
// one pass. Prints both and the ratio (a)/(b). A run of 65,536 blanks must
// come out within LIMIT (a generous bound: one pass takes well under a
// millisecond; the repeated replacing took 5.7 s), else the run fails.
#include "server_config/SettingValues.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::chrono::milliseconds LIMIT{250};
constexpr int LIMITED_RUN = 65536;

QString description(int blanks)
{
    return QStringLiteral("First line.\n") + QString(blanks, QLatin1Char(' ')) +
           QStringLiteral("second line");
}

QString repeatedReplace(const QString& description)
{
    QString text = description.trimmed();
    while (text.contains(QLatin1String("\n  "))) {
        text.replace(QLatin1String("\n  "), QLatin1String("\n "));
    }
    text.replace(QLatin1String("\n "), QLatin1String(" "));
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text;
}

const QString EXPECTED = QStringLiteral("First line. second line.");

void BM_RepeatedReplace(benchmark::State& state)
{
    const QString text = description(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const QString line = repeatedReplace(text);
        if (line != EXPECTED) {
            state.SkipWithError("wrong tooltip");
            break;
        }
    }
}

void BM_OnePass(benchmark::State& state)
{
    const int blanks = static_cast<int>(state.range(0));
    const QString text = description(blanks);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString line = setting_values::oneLineDescription(text);
        const auto took = std::chrono::steady_clock::now() - start;
        if (line != EXPECTED) {
            state.SkipWithError("wrong tooltip");
            break;
        }
        if (blanks == LIMITED_RUN && took > LIMIT) {
            state.SkipWithError("a run of 65,536 blanks took longer than the limit");
            break;
        }
    }
}

// The peer is quadratic: one pass of it at the longest run.
BENCHMARK(BM_RepeatedReplace)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(LIMITED_RUN)
    ->ArgName("blanks")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePass)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(LIMITED_RUN)
    ->ArgName("blanks")
    ->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, and whether any failed.
class TimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            failed = failed || run.error_occurred;
            if (run.iterations > 0) {
                ms[run.benchmark_name()] = run.GetAdjustedRealTime() /
                                           benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            }
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> ms;
    bool failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-16s %16s %16s %10s\n", "blanks", "(a) replace ms", "(b) one pass ms",
                "(a)/(b)");
    for (const char* blanks : {"1024", "16384", "65536"}) {
        const auto time = [&reporter, blanks](const char* name) {
            const auto found = reporter.ms.find(std::string(name) + "/blanks:" + blanks +
                                                (name[3] == 'R' ? "/iterations:1" : ""));
            return found == reporter.ms.end() ? 0.0 : found->second;
        };
        const double replace = time("BM_RepeatedReplace");
        const double onePass = time("BM_OnePass");
        std::printf("%-16s %16.3f %16.4f %10.0f\n", blanks, replace, onePass,
                    onePass > 0 ? replace / onePass : 0.0);
    }
    return reporter.failed ? 1 : 0;
}
