// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track on one large file: --summary on 1,000,000 and 10,000,000 records with -j 1, -j 8
// and the default -j (one thread per core), their ratios taken in one run; and the peak memory
// of the default output behind a reader that sleeps, -j 1 against the default.
//
//   VarnTrackOneFile_bench [--benchmark_repetitions=3]
//
// The runs use $VARN_BINARY_DIR/tools/varn-track, or the one in this build directory. The
// machine's cores and load average are printed beside the figures: other work on it slows the
// many-thread runs most.
#include "bench/BenchSupport.h"
#include "bench/TrackProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("cores %u, load average %.2f %.2f %.2f\n", std::thread::hardware_concurrency(),
                load[0], load[1], load[2]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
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
    getloadavg(load, 3);
    std::printf("load average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
