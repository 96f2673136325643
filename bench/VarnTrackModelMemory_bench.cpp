// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's memory: the peak resident size of `--model all` over 100 runs of 7,200
// records against `--summary` of the same files with the same Sun, with -j 1 and the default
// -j, and the bytes a record that the model keeps beyond the summary (at most 48).
//
//   VarnTrackModelMemory_bench [--benchmark_repetitions=3]
//
// The runs use $VARN_BINARY_DIR/tools/varn-track, or the one in this build directory.
#include "bench/BenchSupport.h"
#include "bench/TrackProcess.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace BenchSupport;

constexpr int kRuns = 100, kRunRecords = 7'200;

// A hundred two-hour runs at 1 Hz, each in a directory of its own.
const std::vector<std::string>& HundredRuns()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> written;
        for (int i = 0; i < kRuns; ++i)
            written.push_back(WriteTrack("run" + std::to_string(i), "20050612-1030.CRD", kNorth,
                                         kRunRecords, 1.0));
        return written;
    }();
    return paths;
}

// The smallest peak resident size (KB) of the repetitions, by mode and -j.
std::map<std::string, long>& PeaksKb()
{
    static std::map<std::string, long> peaks;
    return peaks;
}

// varn-track `mode` over the runs with the precise Sun and -j state.range(0) (0: the default).
void Run(benchmark::State& state, const std::string& mode)
{
    const std::string jobs = state.range(0) == 0 ? "" : std::to_string(state.range(0));
    std::vector<std::string> args{"--ini",        SettingsPath(), "--ephemeris", "precise",
                                  "--refraction", "radio",        mode};
    if (mode == "--model")
        args.push_back("all");
    if (!jobs.empty())
        args.insert(args.end(), {"-j", jobs});
    args.insert(args.end(), HundredRuns().begin(), HundredRuns().end());
    const std::string key = mode + (jobs.empty() ? " default -j" : " -j " + jobs);
    const long measured = TimeTrackRuns(state, args, key);
    long& peak = PeaksKb()[key];
    peak = peak == 0 ? measured : std::min(peak, measured);
    state.counters["peak_rss_kb"] = double(peak);
}

void BM_Summary(benchmark::State& state)
{
    Run(state, "--summary");
}

void BM_Model(benchmark::State& state)
{
    Run(state, "--model");
}

BENCHMARK(BM_Summary)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Model)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double records = double(kRuns) * kRunRecords;
    const auto& peaks = PeaksKb();
    std::printf("\n%u cores\n", std::thread::hardware_concurrency());
    for (const char* jobs : {" -j 1", " default -j"}) {
        const auto summary = peaks.find(std::string("--summary") + jobs);
        const auto model = peaks.find(std::string("--model") + jobs);
        if (summary == peaks.end() || model == peaks.end())
            continue;
        std::printf("--model all over %d runs of %d records,%s: peak %ld KB, --summary %ld KB: "
                    "%.1f bytes a record beyond (at most 48)\n",
                    kRuns, kRunRecords, jobs, model->second, summary->second,
                    double(model->second - summary->second) * 1024.0 / records);
    }
    return 0;
}
