// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track --commands for a day at 10 Hz (864,000 records: the precise, radio-refracted Sun
// with a model of every term at 600" added through the exact geometry), written to a file on
// every core and on one thread.
//
//   TrackCommands_bench [--benchmark_repetitions=5]
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "track/TrackApplyModel.h"
#include "track/TrackCommand.h"
#include "track/TrackCommands.h"
#include "track/TrackOptions.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"

namespace {

using namespace BenchSupport;

// Times VarnTrack::WriteCommands as it writes one day of records to a file. The benchmark puts a
// settings file and a model file into the scratch directory, fills the options directly instead of
// parsing a command line, and repeats the same write with the job count taken from its argument.
// The scratch directory holds both the inputs and the output, so main removes it only after the
// last case.
constexpr const char* kStart = "20050612-0000";

void WriteDay(benchmark::State& state)
{
    const fs::path dir = BenchDir();
    const std::string settings = (dir / "VARNL.INI").string();
    std::ofstream(settings) << "[Станция]\nStLat=55.75\nStLong=37.62\nStHeight=150\nZone=3\n";
    const std::string modelPath = (dir / "model.csv").string();
    std::ofstream(modelPath) << "# ephemeris precise, refraction radio 995.36 hPa 10 C 50 %\n"
                                "term,value_arcsec,sigma_arcsec,note\n"
                                "IA,600,,\nIE,600,,\nCA,600,,\nNPAE,600,,\nAN,600,,\nAW,600,,\n"
                                "TF,600,,\n";
    VarnTrack::TTrackOptions options;
    options.CommandsPath = (dir / (std::string(kStart) + ".CRD")).string();
    options.CommandsStartText = kStart;
    // The same text names the output file and gives the start time, so the two agree.
    CoordFile::ParseStartText(kStart, options.CommandsStart);
    options.CommandsSeconds = 86400;
    // 86,400 s at 0.1 s a step gives the 864,000 records reported below as a literal; change them
    // together.
    options.CommandsStep = 0.1;
    options.MinElevation = -90;  // every record of the day
    options.Sun.Ephemeris = VarnTrack::TEphemeris::Precise;
    options.Sun.RefractionModel = Refraction::TModel::Radio;
    // Built before the loop, so its construction is not timed.
    options.AppliedModel = std::make_shared<const VarnTrack::TAppliedModel>(modelPath);
    options.Jobs = unsigned(state.range(0));
    for (auto _ : state) {
        VarnTrack::TOutput errors(stderr);
        if (VarnTrack::WriteCommands(options, settings, errors) != VarnTrack::kAllLoaded)
            state.SkipWithError("--commands failed");
    }
    state.counters["records"] = 864000;
    // An argument of 0 is reported as the default job count, not as zero threads.
    state.counters["threads"] = double(options.Jobs == 0 ? VarnTrack::DefaultJobs() : options.Jobs);
}
// Wall-clock time is what counts here, as the main thread's CPU time would leave out work done on
// other threads.
BENCHMARK(WriteDay)
    ->Arg(0)  // one thread per core
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    });

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveBenchDir();
    return 0;
}
