// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a coordinate file of 1,000,000 records (reading, converting, the Sun for each record,
// handing the points over) against 1,000,000 bare SunAzEl calls; and the memory that reading
// a large file takes.
//
//   CoordFile_bench [--benchmark_repetitions=5]   the ratio at the end uses the fastest
//                                                 repetition of each
#include "bench/BenchSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace BenchSupport;

std::string WriteTrack(const std::string& name, double lat, double lon)
{
    return BenchSupport::WriteTrack("coordfile", name, TStation{lat, lon, 150});
}

void BM_SunAzEl_Bare(benchmark::State& state)
{
    BareSunAzEl(state);
}

// Two vectors of points stand in for the chart's two series.
struct TChartStandIn {
    std::vector<std::pair<double, double>> Sun, Antenna;
    void Reserve()
    {
        Sun.reserve(kRecords);
        Antenna.reserve(kRecords);
    }
    void Clear()
    {
        Sun.clear();
        Antenna.clear();
    }
};

void LoadTrack(benchmark::State& state, const TStation& station, const std::string& fileName,
               const std::string& label)
{
    const std::string path = WriteTrack(fileName, station.Latitude, station.Longitude);
    TChartStandIn chart;
    chart.Reserve();
    const TDateTime start = StartTime();
    double total = 0;
    for (auto _ : state) {
        chart.Clear();
        const double begin = Seconds();
        CoordFile::ReadTrack(path, station, start, kZone, [&](const CoordFile::TTrackPoint& point) {
            chart.Sun.emplace_back(point.SunAz, point.SunEl);
            chart.Antenna.emplace_back(point.AntennaAz, point.AntennaEl);
        });
        total += Seconds() - begin;
        benchmark::DoNotOptimize(chart.Sun.data());
    }
    if (chart.Antenna.size() != std::size_t(kRecords))
        state.SkipWithError("wrong record count");
    Remember(state, label, total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadTrack_North(benchmark::State& state)
{
    LoadTrack(state, kNorth, "20050612-1030.CRD", "north");
}
void BM_ReadTrack_South(benchmark::State& state)
{
    LoadTrack(state, kSouth, "south-20050612-1030.CRD", "south");
}

// The reading and conversion alone: no start time, so no Sun.
void BM_ReadTrack_NoSun(benchmark::State& state)
{
    const std::string path = WriteTrack("20050612-1030.CRD", kNorth.Latitude, kNorth.Longitude);
    TChartStandIn chart;
    chart.Reserve();
    double total = 0;
    for (auto _ : state) {
        chart.Clear();
        const double begin = Seconds();
        CoordFile::ReadTrack(path, kNorth, 0, kZone, [&](const CoordFile::TTrackPoint& point) {
            chart.Antenna.emplace_back(point.AntennaAz, point.AntennaEl);
        });
        total += Seconds() - begin;
        benchmark::DoNotOptimize(chart.Antenna.data());
    }
    Remember(state, "nosun", total);
    state.SetItemsProcessed(state.iterations() * kRecords * 4);  // numbers
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(path)));
}

BENCHMARK(BM_SunAzEl_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_North)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_South)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_NoSun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reads a file of 10,000,000 records (about 340 MB) with a handler that keeps nothing; the
// peak resident size must not grow with the file.
void MeasureMemory()
{
    const fs::path path = BenchDir() / "large.CRD";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "12345.678901 0 3.141593 0.785398\r\n";
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        for (int i = 0; i < 1000; ++i)
            out << block;
    }
    const long before = PeakRssKb();
    double sum = 0;
    const std::size_t records =
        CoordFile::ReadTrack(path.string(), kNorth, 0, kZone,
                             [&](const CoordFile::TTrackPoint& point) { sum += point.AntennaEl; });
    const long after = PeakRssKb();
    std::printf(
        "memory: %zu records, %.0f MB file; peak RSS %ld KB before, %ld KB after (+%ld KB)\n",
        records, double(fs::file_size(path)) / 1e6, before, after, after - before);
    benchmark::DoNotOptimize(sum);
    fs::remove(path);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MeasureMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintAgainstBare({{"north", "ReadTrack north"}, {"south", "ReadTrack south"}});
    const auto& t = Timings();
    if (t.count("nosun"))
        std::printf("reading and converting alone: %.1f ms, %.1f ns per number\n",
                    t.at("nosun") * 1e3, t.at("nosun") * 1e9 / (4.0 * kRecords));
    RemoveBenchDir();
    return 0;
}
