// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a measured offsets table of 1,000,000 rows against reading a coordinate file of as
// many records (reading and converting, no Sun): the table is to take at most 1.5 times as
// long. Also a table with the air columns (read twice: first its humidity) and the memory
// that reading a large table takes.
//
//   OffsetsTable_bench [--benchmark_repetitions=5]   the ratios at the end come from
//                                                    readings taken in turn afterwards
#include "bench/BenchSupport.h"

#include <cstdio>
#include <string>

#include "recording/OffsetsTable.h"

namespace {

using namespace BenchSupport;

std::string Fixed(double value, int decimals)
{
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, end);
}

// A table of kRecords rows, ten a second from 2025-01-03 00:00 UTC, as a station writes it:
// an ISO 8601 time with milliseconds, the antenna's place in degrees to 1e-5 (0.04") and the
// offsets in arcseconds to 0.01, tab-separated, LF line ends; `weather` adds pressure (hPa,
// 0.1), temperature (C, 0.1) and humidity (percent, whole), so the humidity's first reading
// already tells it is no fraction. The coordinate file it is compared with carries the
// station's own six decimals of radians (0.2").
std::string WriteTable(const std::string& name, bool weather, int records = kRecords)
{
    const fs::path path = BenchDir() / name;
    if (fs::exists(path))
        return path.string();
    std::ofstream out(path, std::ios::binary);
    out << "# offsets on the Sun, one row per map\n"
        << "time\taz\tel\td_el\td_xel" << (weather ? "\tpressure\ttemperature\thumidity" : "")
        << "\n";
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 20.0);
    char time[40];
    for (int i = 0; i < records; ++i) {
        const int day = 3 + i / 864000, second = i / 10 % 86400;
        std::snprintf(time, sizeof time, "2025-01-%02dT%02d:%02d:%02d.%03dZ", day, second / 3600,
                      second / 60 % 60, second % 60, i % 10 * 100);
        out << time << '\t' << Fixed(std::fmod(i * 0.01, 360.0), 5) << '\t'
            << Fixed(20 + 40 * std::sin(i * 1e-4), 5) << '\t' << Fixed(noise(random), 2) << '\t'
            << Fixed(noise(random), 2);
        if (weather)
            out << '\t' << Fixed(990 + i % 20 * 0.1, 1) << '\t' << Fixed(-5 + i % 30 * 0.5, 1)
                << '\t' << Fixed(40 + i % 50, 0);
        out << '\n';
    }
    return path.string();
}

std::string CoordFilePath()
{
    return BenchSupport::WriteTrack("offsets", "20050612-1030.CRD", TStation{55.75, 37.62, 0});
}

std::string TablePath(bool weather)
{
    return WriteTable(weather ? "weather.tsv" : "offsets.tsv", weather);
}

// One reading of the coordinate file (no Sun) and of a table; the records or rows read.
std::size_t ReadCoordFileOnce(const std::string& path)
{
    double sum = 0;
    const std::size_t records =
        CoordFile::ReadTrack(path, SunPos::TStation{55.75, 37.62, 0}, 0, kZone,
                             [&](const CoordFile::TTrackPoint& point) { sum += point.AntennaEl; });
    benchmark::DoNotOptimize(sum);
    return records;
}

std::size_t ReadTableOnce(const std::string& path)
{
    double sum = 0;
    const std::size_t rows =
        OffsetsTable::ReadOffsets(path, {},
                                  [&](const OffsetsTable::TOffsetRow* block, std::size_t count) {
                                      for (std::size_t i = 0; i < count; ++i)
                                          sum += block[i].SourceEl;
                                  })
            .Rows;
    benchmark::DoNotOptimize(sum);
    return rows;
}

void BM_ReadCoordFile(benchmark::State& state)
{
    const std::string path = CoordFilePath();
    double total = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        records = ReadCoordFileOnce(path);
        total += Seconds() - begin;
    }
    if (records != std::size_t(kRecords))
        state.SkipWithError("wrong record count");
    Remember(state, "coordfile", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void ReadTable(benchmark::State& state, bool weather, const char* label)
{
    const std::string path = TablePath(weather);
    double total = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        rows = ReadTableOnce(path);
        total += Seconds() - begin;
    }
    if (rows != std::size_t(kRecords))
        state.SkipWithError("wrong row count");
    Remember(state, label, total);
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(path)));
}

void BM_ReadOffsets(benchmark::State& state)
{
    ReadTable(state, false, "offsets");
}
void BM_ReadOffsets_Weather(benchmark::State& state)
{
    ReadTable(state, true, "weather");
}

BENCHMARK(BM_ReadCoordFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadOffsets)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadOffsets_Weather)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reads a table of 5,000,000 rows with a handler that keeps nothing; the peak resident size
// must not grow with the table.
void MeasureMemory()
{
    const std::string path = WriteTable("large.tsv", true, 5 * kRecords);
    const long before = PeakRssKb();
    double sum = 0;
    const std::size_t rows =
        OffsetsTable::ReadOffsets(path, {},
                                  [&](const OffsetsTable::TOffsetRow* block, std::size_t count) {
                                      sum += block[count - 1].DEl;
                                  })
            .Rows;
    const long after = PeakRssKb();
    std::printf("memory: %zu rows, %.0f MB table; peak RSS %ld KB before, %ld KB after (+%ld KB)\n",
                rows, double(fs::file_size(path)) / 1e6, before, after, after - before);
    benchmark::DoNotOptimize(sum);
    fs::remove(path);
}

// The ratios, from readings taken in turn (coordinate file, table, table with the air) so that
// other work on the machine falls on all three alike; the fastest of kRounds each.
void PrintInterleaved()
{
    constexpr int kRounds = 9;
    const std::string coordPath = CoordFilePath(), tablePath = TablePath(false),
                      weatherPath = TablePath(true);
    double coord = 1e9, table = 1e9, weather = 1e9;
    const auto timed = [](double& best, auto&& read) {
        const double begin = Seconds();
        read();
        best = std::min(best, Seconds() - begin);
    };
    for (int round = 0; round < kRounds; ++round) {
        timed(coord, [&] { ReadCoordFileOnce(coordPath); });
        timed(table, [&] { ReadTableOnce(tablePath); });
        timed(weather, [&] { ReadTableOnce(weatherPath); });
    }
    std::printf("\nread in turn, fastest of %d each:\n", kRounds);
    std::printf("1,000,000 coordinate-file records: %.1f ms\n", coord * 1e3);
    std::printf("1,000,000 offsets rows: %.1f ms, %.2f x the coordinate file (at most 1.5)\n",
                table * 1e3, table / coord);
    std::printf("1,000,000 offsets rows with the air: %.1f ms, %.2f x the coordinate file\n",
                weather * 1e3, weather / coord);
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

    PrintInterleaved();
    RemoveBenchDir();
    return 0;
}
