// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track on one large file: --summary on 1,000,000 and 10,000,000 records with -j 1, -j 8
// and the default -j (one thread per core), their ratios taken in one run; the same with the
// precise Sun (--ephemeris precise) on 1,000,000 records, -j 1 and the default, beside another
// build's varn-track where one is given; and the peak memory of the default output behind a
// reader that sleeps, -j 1 against the default.
//
//   VarnTrackOneFile_bench [--benchmark_repetitions=3]
//   VARN_BASELINE_DIR=/tmp/before/build-bench VarnTrackOneFile_bench
//       --benchmark_filter=Precise --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true     (one command line)
//
// The runs use $VARN_BINARY_DIR/tools/varn-track, or the one in this build directory; the
// baseline's runs $VARN_BASELINE_DIR/tools/varn-track. The machine's cores and load average
// are printed beside the figures: other work on it slows the many-thread runs most.
#include "bench/BenchSupport.h"
#include "bench/TrackProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppPaths.h"

extern char** environ;

namespace {

using namespace BenchSupport;

std::string Track(int records)
{
    return WriteTrack(records == kRecords ? "track" : "track10m", "20050612-1030.CRD", kNorth,
                      records);
}

// --summary of one file of state.range(0) records with -j state.range(1), 0 for the default.
void BM_OneFile_Summary(benchmark::State& state)
{
    const int records = int(state.range(0));
    const std::string jobs = state.range(1) == 0 ? "" : std::to_string(state.range(1));
    std::vector<std::string> args{"--ini", SettingsPath(), "--summary"};
    if (!jobs.empty())
        args.insert(args.end(), {"-j", jobs});
    args.push_back(Track(records));
    TimeTrackRuns(state, args,
                  std::to_string(records) + " -j " + (jobs.empty() ? "default" : jobs));
    state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(BM_OneFile_Summary)
    ->Args({kRecords, 1})
    ->Args({kRecords, 8})
    ->Args({kRecords, 0})
    ->Args({10 * kRecords, 1})
    ->Args({10 * kRecords, 8})
    ->Args({10 * kRecords, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

// --ephemeris precise --summary of one file of 1,000,000 records with -j state.range(0), 0 for
// the default, by this build's varn-track or with state.range(1) by the baseline's.
void BM_OneFile_Precise(benchmark::State& state)
{
    const std::string jobs = state.range(0) == 0 ? "" : std::to_string(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::string program = baseline ? BaselineExecutable() : TrackExecutable();
    if (program.empty()) {
        state.SkipWithError("no baseline: VARN_BASELINE_DIR is not set");
        return;
    }
    std::vector<std::string> args{"--ini", SettingsPath(), "--ephemeris", "precise", "--summary"};
    if (!jobs.empty())
        args.insert(args.end(), {"-j", jobs});
    args.push_back(Track(kRecords));
    double total = 0;
    for (auto _ : state) {
        rusage usage{};
        const double begin = Seconds();
        const int status = RunTrack(args, usage, false, program);
        total += Seconds() - begin;
        if (status != 0)
            state.SkipWithError(("varn-track exited with " + std::to_string(status)).c_str());
    }
    Remember(state,
             std::string(baseline ? "baseline " : "") + "precise -j " +
                 (jobs.empty() ? "default" : jobs),
             total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_OneFile_Precise)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

// The default output of 10,000,000 records to a reader that sleeps first: peak resident size.
void MeasureSlowReader()
{
    for (const char* jobs : {"1", "0"}) {
        std::vector<std::string> args{"--ini", SettingsPath()};
        if (std::string(jobs) != "0")
            args.insert(args.end(), {"-j", jobs});
        args.push_back(Track(10 * kRecords));
        rusage usage{};
        const int status = RunTrack(args, usage, true);
        std::printf("default output of 10,000,000 records to a reader that sleeps 5 s, -j %s: "
                    "exit %d, peak RSS %ld KB\n",
                    std::string(jobs) == "0" ? "default" : jobs, status, usage.ru_maxrss);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A run of some of the benchmarks leaves out the slow reader too.
    const bool filtered = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::string(arg).starts_with("--benchmark_filter=");
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("cores %u, load average %.2f %.2f %.2f\n", std::thread::hardware_concurrency(),
                load[0], load[1], load[2]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!filtered)
        MeasureSlowReader();
    const auto& t = Timings();
    for (const char* records : {"1000000", "10000000"})
        for (const char* jobs : {"8", "default"}) {
            const std::string one = std::string(records) + " -j 1",
                              many = std::string(records) + " -j " + jobs;
            if (t.count(one) && t.count(many))
                std::printf("--summary, one file of %s records: -j 1 %.0f ms, -j %s %.0f ms, "
                            "ratio %.3f\n",
                            records, t.at(one) * 1e3, jobs, t.at(many) * 1e3,
                            t.at(many) / t.at(one));
        }
    for (const char* build : {"", "baseline "}) {
        const std::string one = std::string(build) + "precise -j 1",
                          many = std::string(build) + "precise -j default";
        if (t.count(one) && t.count(many))
            std::printf("%s--ephemeris precise --summary, 1,000,000 records: -j 1 %.0f ms, "
                        "default -j %.0f ms, ratio %.3f\n",
                        build, t.at(one) * 1e3, t.at(many) * 1e3, t.at(many) / t.at(one));
    }
    if (t.count("precise -j 1") && t.count("baseline precise -j 1"))
        std::printf("--ephemeris precise --summary -j 1, this build against the baseline: %.3f\n",
                    t.at("precise -j 1") / t.at("baseline precise -j 1"));
    getloadavg(load, 3);
    std::printf("load average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
