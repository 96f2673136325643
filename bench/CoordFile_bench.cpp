// Loading a coordinate file of 1,000,000 records (reading, converting, the Sun for each record,
// handing the points over) against 1,000,000 bare SunAzEl calls; and the memory that reading
// a large file takes.
//
//   CoordFile_bench [--benchmark_repetitions=5]   the ratio at the end uses the fastest
//                                                 repetition of each
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ephemeris/SunPos.h"
#include "panel/CoordFile.h"
#include "platform/DateTime.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 1'000'000;
constexpr int kZone = 3;

// 20050612-1030 local: 07:30 UT.
TDateTime StartTime() { return CoordFile::StartTimeFromName("20050612-1030.CRD"); }

fs::path& BenchDir()
{
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "varn-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

std::string Number(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, end);
}

// A run sampled at 10 Hz: the antenna follows the Sun's track with pointing noise. The
// azimuths ascend for a northern station, descend for a southern one (written as the mount
// reports them, 0 to 2pi).
std::string WriteTrack(const std::string& name, double lat, double lon)
{
    const fs::path path = BenchDir() / name;
    if (fs::exists(path)) return path.string();
    SunPos::StationLat = lat;
    SunPos::StationLong = lon;
    SunPos::StationHeight = 150;
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.001);
    const TDateTime startUt = StartTime() - kZone / 24.0;
    std::string line;
    double azimuth = 0, elevation = 0;
    for (int i = 0; i < kRecords; ++i) {
        const double t = i * 0.1;
        // The Sun once a second is track enough; between, the mount creeps.
        if (i % 10 == 0) SunPos::SunAzEl(startUt + t / 86400.0, azimuth, elevation);
        line = Number(t) + " 0 " + Number(std::fmod(azimuth + noise(random) + 2 * std::numbers::pi,
                                                    2 * std::numbers::pi)) +
               " " + Number(elevation + noise(random)) + "\r\n";
        out << line;
    }
    return path.string();
}

struct TStation {
    double Lat, Lon;
};
constexpr TStation kNorth{55.75, 37.62};
constexpr TStation kSouth{-33.92, 18.42};

std::map<std::string, double>& Timings()
{
    static std::map<std::string, double> timings;
    return timings;
}

// The fastest of the repetitions: the least disturbed by other work on the machine.
void Remember(benchmark::State& state, const std::string& name, double seconds)
{
    const double perIteration = seconds / double(state.iterations());
    const auto [entry, added] = Timings().try_emplace(name, perIteration);
    if (!added && perIteration < entry->second) entry->second = perIteration;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_SunAzEl_Bare(benchmark::State& state)
{
    SunPos::StationLat = kNorth.Lat;
    SunPos::StationLong = kNorth.Lon;
    SunPos::StationHeight = 150;
    const TDateTime startUt = StartTime() - kZone / 24.0;
    double total = 0;
    for (auto _ : state) {
        const double begin = Now();
        for (int i = 0; i < kRecords; ++i) {
            double azimuth, elevation;
            SunPos::SunAzEl(startUt + i * 0.1 / 86400.0, azimuth, elevation);
            benchmark::DoNotOptimize(azimuth);
            benchmark::DoNotOptimize(elevation);
        }
        total += Now() - begin;
    }
    Remember(state, "bare", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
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
    const std::string path = WriteTrack(fileName, station.Lat, station.Lon);
    SunPos::StationLat = station.Lat;
    SunPos::StationLong = station.Lon;
    SunPos::StationHeight = 150;
    TChartStandIn chart;
    chart.Reserve();
    const TDateTime start = StartTime();
    double total = 0;
    for (auto _ : state) {
        chart.Clear();
        const double begin = Now();
        CoordFile::ReadTrack(path, start, kZone, [&](const CoordFile::TTrackPoint& point) {
            chart.Sun.emplace_back(point.SunAz, point.SunEl);
            chart.Antenna.emplace_back(point.AntennaAz, point.AntennaEl);
        });
        total += Now() - begin;
        benchmark::DoNotOptimize(chart.Sun.data());
    }
    if (chart.Antenna.size() != std::size_t(kRecords)) state.SkipWithError("wrong record count");
    Remember(state, label, total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadTrack_North(benchmark::State& state) { LoadTrack(state, kNorth, "20050612-1030.CRD", "north"); }
void BM_ReadTrack_South(benchmark::State& state) { LoadTrack(state, kSouth, "south-20050612-1030.CRD", "south"); }

// The reading and conversion alone: no start time, so no Sun.
void BM_ReadTrack_NoSun(benchmark::State& state)
{
    const std::string path = WriteTrack("20050612-1030.CRD", kNorth.Lat, kNorth.Lon);
    TChartStandIn chart;
    chart.Reserve();
    double total = 0;
    for (auto _ : state) {
        chart.Clear();
        const double begin = Now();
        CoordFile::ReadTrack(path, 0, kZone, [&](const CoordFile::TTrackPoint& point) {
            chart.Antenna.emplace_back(point.AntennaAz, point.AntennaEl);
        });
        total += Now() - begin;
        benchmark::DoNotOptimize(chart.Antenna.data());
    }
    Remember(state, "nosun", total);
    state.SetItemsProcessed(state.iterations() * kRecords * 4);   // numbers
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(path)));
}

BENCHMARK(BM_SunAzEl_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_North)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_South)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadTrack_NoSun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads a file of 10,000,000 records (about 340 MB) with a handler that keeps nothing; the
// peak resident size must not grow with the file.
void MeasureMemory()
{
    const fs::path path = BenchDir() / "large.CRD";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "12345.678901 0 3.141593 0.785398\r\n";
        std::string block;
        for (int i = 0; i < 10000; ++i) block += line;
        for (int i = 0; i < 1000; ++i) out << block;
    }
    const long before = PeakRssKb();
    double sum = 0;
    const std::size_t records = CoordFile::ReadTrack(
        path.string(), 0, kZone, [&](const CoordFile::TTrackPoint& point) { sum += point.AntennaEl; });
    const long after = PeakRssKb();
    std::printf("memory: %zu records, %.0f MB file; peak RSS %ld KB before, %ld KB after (+%ld KB)\n",
                records, double(fs::file_size(path)) / 1e6, before, after, after - before);
    benchmark::DoNotOptimize(sum);
    fs::remove(path);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MeasureMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& t = Timings();
    if (t.count("bare")) {
        std::printf("\n1,000,000 bare SunAzEl: %.1f ms\n", t.at("bare") * 1e3);
        for (const char* name : {"north", "south"})
            if (t.count(name))
                std::printf("ReadTrack %s: %.1f ms, %.2f x bare SunAzEl\n", name,
                            t.at(name) * 1e3, t.at(name) / t.at("bare"));
    }
    if (t.count("nosun"))
        std::printf("reading and converting alone: %.1f ms, %.1f ns per number\n",
                    t.at("nosun") * 1e3, t.at("nosun") * 1e9 / (4.0 * kRecords));
    std::error_code ignored;
    fs::remove_all(BenchDir(), ignored);
    return 0;
}
