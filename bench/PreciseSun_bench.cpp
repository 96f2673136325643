// SPDX-License-Identifier: GPL-3.0-or-later
// The precise Sun's cost per record: a run of 1,000,000 records through the interpolating
// track, against the chain rebuilt for every record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "sky/PreciseSun.h"
#include "sky/Refraction.h"

namespace {

constexpr int kRecords = 1'000'000;
const SunPos::TStation kStation{55.75, 37.62, 150};
constexpr TDateTime kStart = 38524.3125;  // 2005-06-21 07:30 UTC
constexpr double kDut1 = 0.3;

// On a shared machine the fastest repetition is the steadiest figure.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Seconds per record, shown as a rate inverted.
void CountRecords(benchmark::State& state, int records)
{
    state.counters["per_record"] =
        benchmark::Counter(double(state.iterations()) * records,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1,000,000 records `state.range(0)` milliseconds apart through a new track, so that every
// run computes its own grid, optionally with radio refraction.
void Run(benchmark::State& state, bool refraction)
{
    const double step = double(state.range(0)) / 1000 / 86400;
    const Refraction::TConstants constants = Refraction::RefractionConstants(
        refraction ? Refraction::TModel::Radio : Refraction::TModel::None,
        {Refraction::StandardPressure(kStation.Height), Refraction::kDefaultTemperature,
         Refraction::kDefaultHumidity, Refraction::kDefaultWavelength});
    for (auto _ : state) {
        PreciseSun::TSunTrack track(kStation, kDut1);
        for (int i = 0; i < kRecords; ++i) {
            double azimuth, elevation;
            track.SunAzEl(kStart + i * step, azimuth, elevation);
            elevation = Refraction::RefractedElevation(elevation, constants);
            benchmark::DoNotOptimize(azimuth);
            benchmark::DoNotOptimize(elevation);
        }
    }
    CountRecords(state, kRecords);
}

void BM_Track(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_Track)
    ->Arg(1000)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest);

void BM_TrackRadioRefraction(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_TrackRadioRefraction)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest);

// The whole chain afresh for every record, one second apart: the comparison.
void BM_Afresh(benchmark::State& state)
{
    const PreciseSun::TObserver observer = PreciseSun::MakeObserver(kStation);
    int i = 0;
    for (auto _ : state) {
        double azimuth, elevation;
        PreciseSun::SunAzEl(kStart + i++ / 86400.0, kDut1, observer, azimuth, elevation);
        benchmark::DoNotOptimize(azimuth);
        benchmark::DoNotOptimize(elevation);
    }
    CountRecords(state, 1);
}
BENCHMARK(BM_Afresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
