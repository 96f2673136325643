// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one Sun position, as the live display pays it (SunAzEl) and as the file loader
// pays it (SunAzElMany, in blocks of instants), and the ratio of the two in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "ephemeris/SunPos.h"

namespace {

using BenchSupport::Remember;
using BenchSupport::Seconds;
using BenchSupport::Timings;

constexpr std::size_t kInstants = 1024;

void SetStation()
{
    SunPos::StationLat = 55.75;
    SunPos::StationLong = 37.62;
    SunPos::StationHeight = 150;
}

// On a shared machine the fastest repetition is the steadiest figure.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// The instants in turn, so that no call repeats the one before.
void Run(benchmark::State& state, const std::array<TDateTime, kInstants>& instants,
         const std::string& name)
{
    SetStation();
    std::size_t i = 0;
    const double begin = Seconds();
    for (auto _ : state) {
        double azimuth, elevation;
        SunPos::SunAzEl(instants[i], azimuth, elevation);
        benchmark::DoNotOptimize(azimuth);
        benchmark::DoNotOptimize(elevation);
        i = (i + 1) % kInstants;
    }
    Remember(state, name, Seconds() - begin);
}

// All the instants in one batch per iteration.
void RunMany(benchmark::State& state, const std::array<TDateTime, kInstants>& instants,
             const std::string& name)
{
    SetStation();
    std::array<double, kInstants> azimuths{}, elevations{};
    const double begin = Seconds();
    for (auto _ : state) {
        SunPos::SunAzElMany(instants.data(), kInstants, azimuths.data(), elevations.data());
        benchmark::DoNotOptimize(azimuths.data());
        benchmark::DoNotOptimize(elevations.data());
        benchmark::ClobberMemory();
    }
    Remember(state, name, (Seconds() - begin) / double(kInstants));  // per instant
    state.SetItemsProcessed(state.iterations() * kInstants);
}

// A recording: one record every 0.1 s from 2005-06-21 09:00 UT, as a coordinate file gives.
std::array<TDateTime, kInstants> TrackInstants()
{
    std::array<TDateTime, kInstants> instants{};
    for (std::size_t i = 0; i < kInstants; ++i)
        instants[i] = 38524.375 + i * 0.1 / 86400;
    return instants;
}

void BM_SunAzEl_Track(benchmark::State& state)
{
    Run(state, TrackInstants(), "track");
}
BENCHMARK(BM_SunAzEl_Track)->ComputeStatistics("min", Fastest);

void BM_SunAzElMany_Track(benchmark::State& state)
{
    RunMany(state, TrackInstants(), "track, batch");
}
BENCHMARK(BM_SunAzElMany_Track)->ComputeStatistics("min", Fastest);

// Instants scattered over two centuries and over the day: the worst case for the branch
// prediction inside the trigonometric functions.
std::array<TDateTime, kInstants> ScatteredInstants()
{
    std::array<TDateTime, kInstants> instants{};
    for (std::size_t i = 0; i < kInstants; ++i)
        instants[i] =
            61.0 + 73048.0 * double(i * 397 % kInstants) / kInstants + double(i) / kInstants;
    return instants;
}

void BM_SunAzEl_Scattered(benchmark::State& state)
{
    Run(state, ScatteredInstants(), "scattered");
}
BENCHMARK(BM_SunAzEl_Scattered)->ComputeStatistics("min", Fastest);

void BM_SunAzElMany_Scattered(benchmark::State& state)
{
    RunMany(state, ScatteredInstants(), "scattered, batch");
}
BENCHMARK(BM_SunAzElMany_Scattered)->ComputeStatistics("min", Fastest);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& t = Timings();
    std::printf("\nper instant, fastest run:\n");
    for (const char* kind : {"track", "scattered"}) {
        const std::string batch = std::string(kind) + ", batch";
        if (t.count(kind) && t.count(batch))
            std::printf("%-10s SunAzEl %.1f ns, SunAzElMany %.1f ns: %.3f of SunAzEl\n", kind,
                        t.at(kind) * 1e9, t.at(batch) * 1e9, t.at(batch) / t.at(kind));
    }
    return 0;
}
