// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's pointing analysis end to end, in this process through its command line with
// standard output on /dev/null:
//   - the pointing model (--model all, at most 2.5 times, and --model auto, at most 3 times)
//     over 10 runs of 7,200 records against --summary of the same files with the same Sun (the
//     theory's; the precise Sun's pair besides), with every core and on one;
//   - --ephemeris precise --summary over 1,000,000 records at 10 Hz (at most 5 us a record),
//     beside the theory's --summary and the precise Sun's rows with radio refraction and
//     residuals.
//
//   VarnTrackAnalysis_bench [--benchmark_repetitions=3]   the figures at the end use the
//                                                         fastest repetition of each
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "track/TrackCommand.h"

namespace {

using namespace BenchSupport;

constexpr int kRuns = 10, kRunRecords = 7200;

// Ten two-hour runs at 1 Hz, each in a directory of its own.
std::vector<std::string> TenRuns()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kRuns; ++i)
        paths.push_back(
            WriteTrack("run" + std::to_string(i), "20050612-1030.CRD", kNorth, kRunRecords, 1.0));
    return paths;
}

// Runs varn-track's command line with its standard output on /dev/null; its exit status.
int RunQuietly(const std::vector<std::string>& args)
{
    return WithQuietOutput([&] { return VarnTrack::RunCommandLine(args); });
}

void Measure(benchmark::State& state, const char* name, std::vector<std::string> options,
             const std::vector<std::string>& files, int records)
{
    options.insert(options.end(), {"--ini", SettingsPath()});
    options.insert(options.end(), files.begin(), files.end());
    double total = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        if (RunQuietly(options) != 0)
            state.SkipWithError("varn-track failed");
        total += Seconds() - begin;
    }
    Remember(state, name, total);
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_TenRuns_Summary(benchmark::State& state)
{
    Measure(state, "ten summary", {"--summary"}, TenRuns(), kRuns * kRunRecords);
}

// The model's cost beside the summary's: the same Sun for both.
const std::vector<std::string> kTheorySun = {"--ephemeris", "theory", "--refraction", "none"};

std::vector<std::string> With(std::vector<std::string> options,
                              const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

void BM_TenRuns_Model(benchmark::State& state)
{
    Measure(state, "ten model", With(kTheorySun, {"--model", "all"}), TenRuns(),
            kRuns * kRunRecords);
}

void BM_TenRuns_ModelAuto(benchmark::State& state)
{
    Measure(state, "ten auto", With(kTheorySun, {"--model", "auto"}), TenRuns(),
            kRuns * kRunRecords);
}

// The same on one thread: the files one after the other and the fit alone.
void BM_TenRuns_SummaryOneJob(benchmark::State& state)
{
    Measure(state, "ten summary -j 1", {"-j", "1", "--summary"}, TenRuns(), kRuns * kRunRecords);
}

void BM_TenRuns_ModelOneJob(benchmark::State& state)
{
    Measure(state, "ten model -j 1", With(kTheorySun, {"-j", "1", "--model", "all"}), TenRuns(),
            kRuns * kRunRecords);
}

void BM_TenRuns_ModelAutoOneJob(benchmark::State& state)
{
    Measure(state, "ten auto -j 1", With(kTheorySun, {"-j", "1", "--model", "auto"}), TenRuns(),
            kRuns * kRunRecords);
}

void BM_TenRuns_PreciseSummary(benchmark::State& state)
{
    Measure(state, "ten precise summary",
            {"--ephemeris", "precise", "--refraction", "radio", "--summary"}, TenRuns(),
            kRuns * kRunRecords);
}

void BM_TenRuns_PreciseModel(benchmark::State& state)
{
    Measure(state, "ten precise model",
            {"--ephemeris", "precise", "--refraction", "radio", "--model", "all"}, TenRuns(),
            kRuns * kRunRecords);
}

void BM_Million_TheorySummary(benchmark::State& state)
{
    Measure(state, "million theory", {"--summary"}, {MillionRecords()}, kRecords);
}

void BM_Million_PreciseSummary(benchmark::State& state)
{
    Measure(state, "million precise", {"--ephemeris", "precise", "--summary"}, {MillionRecords()},
            kRecords);
}

void BM_Million_PreciseRadioResidualRows(benchmark::State& state)
{
    Measure(state, "million precise rows",
            {"--ephemeris", "precise", "--refraction", "radio", "--residuals"}, {MillionRecords()},
            kRecords);
}

BENCHMARK(BM_TenRuns_Summary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_Model)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_ModelAuto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_SummaryOneJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_ModelOneJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_ModelAutoOneJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_PreciseSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenRuns_PreciseModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Million_TheorySummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Million_PreciseSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Million_PreciseRadioResidualRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& t = Timings();
    std::printf("\n");
    for (const auto& [model, summary, label] :
         {std::tuple{"ten model", "ten summary", "--model all (at most 2.5)"},
          std::tuple{"ten auto", "ten summary", "--model auto (at most 3)"},
          std::tuple{"ten model -j 1", "ten summary -j 1", "--model all at -j 1"},
          std::tuple{"ten auto -j 1", "ten summary -j 1", "--model auto at -j 1"},
          std::tuple{"ten precise model", "ten precise summary",
                     "--model all, precise Sun and radio refraction"}})
        if (t.count(summary) && t.count(model))
            std::printf("%s over %d runs of %d records: %.1f ms, %.2f x --summary (%.1f ms)\n",
                        label, kRuns, kRunRecords, t.at(model) * 1e3, t.at(model) / t.at(summary),
                        t.at(summary) * 1e3);
    for (const auto& [name, label] :
         {std::pair{"million theory", "--summary (theory)"},
          std::pair{"million precise", "--ephemeris precise --summary (at most 5)"},
          std::pair{"million precise rows", "--ephemeris precise --refraction radio --residuals"}})
        if (t.count(name))
            std::printf("%s over 1,000,000 records: %.2f us a record\n", label,
                        t.at(name) * 1e6 / kRecords);
    RemoveBenchDir();
    return 0;
}
