// The cost of one Sun position, as the live display and the file loader pay it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "ephemeris/SunPos.h"

namespace {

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
void Run(benchmark::State& state, const std::array<TDateTime, kInstants>& instants)
{
    SetStation();
    std::size_t i = 0;
    for (auto _ : state) {
        double azimuth, elevation;
        SunPos::SunAzEl(instants[i], azimuth, elevation);
        benchmark::DoNotOptimize(azimuth);
        benchmark::DoNotOptimize(elevation);
        i = (i + 1) % kInstants;
    }
}

// A recording: one record every 0.1 s from 2005-06-21 09:00 UT, as a coordinate file gives.
void BM_SunAzEl_Track(benchmark::State& state)
{
    std::array<TDateTime, kInstants> instants{};
    for (std::size_t i = 0; i < kInstants; ++i)
        instants[i] = 38524.375 + i * 0.1 / 86400;
    Run(state, instants);
}
BENCHMARK(BM_SunAzEl_Track)->ComputeStatistics("min", Fastest);

// Instants scattered over two centuries and over the day: the worst case for the branch
// prediction inside the trigonometric functions.
void BM_SunAzEl_Scattered(benchmark::State& state)
{
    std::array<TDateTime, kInstants> instants{};
    for (std::size_t i = 0; i < kInstants; ++i)
        instants[i] =
            61.0 + 73048.0 * double(i * 397 % kInstants) / kInstants + double(i) / kInstants;
    Run(state, instants);
}
BENCHMARK(BM_SunAzEl_Scattered)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
