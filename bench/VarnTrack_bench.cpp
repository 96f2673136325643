// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track --summary over a coordinate file of 1,000,000 records against 1,000,000 bare
// SunAzEl calls, the default output's rows and its writer, the peak memory of varn-track's
// default output on that file, and --summary over 1,000 files of 7,200 records on 8 threads
// against one.
//
//   VarnTrack_bench [--benchmark_repetitions=5]   the ratio at the end uses the fastest
//                                                 repetition of each
//
// The subprocess runs use $VARN_BINARY_DIR/tools/varn-track, or the one in this build
// directory.
#include "bench/BenchSupport.h"
#include "bench/TrackProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ephemeris/SunPos.h"
#include "platform/AppPaths.h"
#include "recording/CoordFile.h"
#include "track/TrackFiles.h"
#include "track/TrackOptions.h"
#include "track/TrackOutput.h"
#include "track/TrackPrinters.h"

extern char** environ;

namespace {

using namespace BenchSupport;

constexpr const char* kTrackName = "20050612-1030.CRD";

void SetStation()
{
    BenchSupport::SetStation(kNorth);
}

// A run sampled at 10 Hz: the antenna follows the Sun with pointing noise.
std::string TrackPath()
{
    return WriteTrack("track", kTrackName, kNorth);
}

void BM_SunAzEl_Bare(benchmark::State& state)
{
    BareSunAzEl(state);
}

// The --summary code path of varn-track on one thread, in this process: settings, reading,
// the Sun for each record, the statistics and the row, written to /dev/null.
void BM_Summary(benchmark::State& state)
{
    VarnTrack::TTrackOptions options;
    options.Summary = true;
    options.Jobs = 1;
    options.Files = {TrackPath()};
    const std::string settings = SettingsPath();
    std::FILE* null = std::fopen("/dev/null", "w");
    if (!null) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    double total = 0;
    {
        VarnTrack::TOutput out(null), errors(stderr);
        const VarnTrack::TPictureWriter noWriter;
        const VarnTrack::TPictures noPictures("", noWriter);
        for (auto _ : state) {
            const double begin = Seconds();
            if (!VarnTrack::PrintFiles(options, settings, noPictures, out, errors).AllLoaded)
                state.SkipWithError("the file did not load");
            out.Flush();
            total += Seconds() - begin;
        }
    }
    std::fclose(null);
    Remember(state, "summary", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The parts of that time: the window program's own loading with a handler that keeps nothing,
// and the statistics alone over points already computed.
void BM_Parts_Loading(benchmark::State& state)
{
    const std::string track = TrackPath();
    SetStation();
    const TDateTime start = CoordFile::StartTimeFromName(track);
    double total = 0;
    for (auto _ : state) {
        double sum = 0;
        const double begin = Seconds();
        CoordFile::ReadTrack(track, kNorth, start, kZone,
                             [&](const CoordFile::TTrackPoint& point) { sum += point.SunEl; });
        total += Seconds() - begin;
        benchmark::DoNotOptimize(sum);
    }
    Remember(state, "loading", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The points of the track's records, computed once.
std::vector<CoordFile::TTrackPoint> TrackPoints()
{
    const std::string track = TrackPath();
    SetStation();
    std::vector<CoordFile::TTrackPoint> points;
    points.reserve(kRecords);
    CoordFile::ReadTrack(track, kNorth, CoordFile::StartTimeFromName(track), kZone,
                         [&](const CoordFile::TTrackPoint& point) { points.push_back(point); });
    return points;
}

void BM_Parts_Statistics(benchmark::State& state)
{
    const std::vector<CoordFile::TTrackPoint> points = TrackPoints();
    double total = 0;
    for (auto _ : state) {
        VarnTrack::TPointingStats stats;
        const double begin = Seconds();
        for (const CoordFile::TTrackPoint& point : points)
            stats.Add(point);
        total += Seconds() - begin;
        benchmark::DoNotOptimize(stats.MaxSeparation());
    }
    Remember(state, "statistics", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The default output's rows alone: 1,000,000 points already computed, printed to /dev/null
// through the writer that varn-track prints with.
void BM_Parts_Rows(benchmark::State& state)
{
    const std::string track = TrackPath();
    const std::vector<CoordFile::TTrackPoint> points = TrackPoints();
    std::FILE* null = std::fopen("/dev/null", "w");
    if (!null) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    double total = 0;
    {
        VarnTrack::TOutput out(null), errors(stderr);
        VarnTrack::TMessageWriter messages(out, errors);
        for (auto _ : state) {
            const double begin = Seconds();
            VarnTrack::TRowPrinter printer(track, out, messages);
            printer.Start(CoordFile::StartTimeFromName(track));
            for (const CoordFile::TTrackPoint& point : points)
                printer.Point(point);
            out.Flush();
            total += Seconds() - begin;
        }
    }
    std::fclose(null);
    Remember(state, "rows", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The writer alone: 1,000,000 rows of a typical length to /dev/null through varn-track's own
// buffer, and through the C library's stream buffer with one fwrite per row.
constexpr std::string_view kTypicalRow =
    "5400.5,187.12345678901234,45.123456789012345,187.1234567890123,45.12345678901234\n";

void WriterRun(benchmark::State& state, const std::string& label,
               void (*writeRows)(std::FILE* null))
{
    std::FILE* null = std::fopen("/dev/null", "w");
    if (!null) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        writeRows(null);
        total += Seconds() - begin;
    }
    std::fclose(null);
    Remember(state, label, total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Writer_Own(benchmark::State& state)
{
    WriterRun(state, "writer own", [](std::FILE* null) {
        VarnTrack::TOutput out(null);
        for (int i = 0; i < kRecords; ++i) {
            benchmark::DoNotOptimize(kTypicalRow.data());
            out.Write(kTypicalRow);
        }
    });
}

void BM_Writer_Stdio(benchmark::State& state)
{
    WriterRun(state, "writer stdio", [](std::FILE* null) {
        for (int i = 0; i < kRecords; ++i) {
            benchmark::DoNotOptimize(kTypicalRow.data());
            std::fwrite(kTypicalRow.data(), 1, kTypicalRow.size(), null);
        }
        std::fflush(null);
    });
}

// The whole program on one thread, once per iteration: start-up, reading, output.
void BM_Summary_Subprocess(benchmark::State& state)
{
    const std::vector<std::string> args{"--ini", SettingsPath(), "--summary", "-j",
                                        "1",     TrackPath()};
    TimeTrackRuns(state, args, "subprocess");
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// 1,000 runs of 7,200 records (12 minutes at 10 Hz), the first records of the 1,000,000-record
// track under the names of 1,000 days.
std::vector<std::string> ManyFiles()
{
    const fs::path folder = BenchDir() / "many";
    std::vector<std::string> files;
    std::string text;
    {
        std::ifstream in(TrackPath(), std::ios::binary);
        std::string line;
        for (int i = 0; i < 7'200 && std::getline(in, line); ++i)
            text += line + '\n';
    }
    fs::create_directories(folder);
    for (int day = 0; day < 1'000; ++day) {
        TDateTime date = 0;
        TryEncodeDate(2005, 1, 1, date);
        uint16_t year, month, dayOfMonth;
        DecodeDate(date + day, year, month, dayOfMonth);
        char name[32];
        std::snprintf(name, sizeof name, "%04u%02u%02u-1030.CRD", unsigned(year), unsigned(month),
                      unsigned(dayOfMonth));
        const fs::path path = folder / name;
        if (!fs::exists(path))
            std::ofstream(path, std::ios::binary) << text;
        files.push_back(path.string());
    }
    return files;
}

// The whole program on the 1,000 files with -j N; the load of the machine alongside.
void BM_ManyFiles_Subprocess(benchmark::State& state)
{
    const std::string jobs = std::to_string(state.range(0));
    std::vector<std::string> args{"--ini", SettingsPath(), "--summary", "-j", jobs};
    for (const std::string& file : ManyFiles())
        args.push_back(file);
    TimeTrackRuns(state, args, "many -j " + jobs);
    state.SetItemsProcessed(state.iterations() * 1'000 * 7'200);
}

BENCHMARK(BM_SunAzEl_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parts_Loading)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parts_Statistics)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parts_Rows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Writer_Own)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Writer_Stdio)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Summary_Subprocess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ManyFiles_Subprocess)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The default output's peak resident size for a file of 1,000,000 records, and for one of
// 10,000 records: streaming keeps the two alike.
void MeasureMemory()
{
    const fs::path small = BenchDir() / "20050612-1030-small.CRD";
    {
        std::ifstream in(TrackPath(), std::ios::binary);
        std::ofstream out(small, std::ios::binary);
        std::string line;
        for (int i = 0; i < 10'000 && std::getline(in, line); ++i)
            out << line << '\n';
    }
    for (const std::string& path : {small.string(), TrackPath()}) {
        rusage usage{};
        const double begin = Seconds();
        const int status = RunTrack({"--ini", SettingsPath(), path}, usage);
        const double seconds = Seconds() - begin;
        std::printf("default output of %s (%.1f MB) to /dev/null: exit %d, %.0f ms, "
                    "peak RSS %ld KB\n",
                    fs::path(path).filename().c_str(), double(fs::file_size(path)) / 1e6, status,
                    seconds * 1e3, usage.ru_maxrss);
    }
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

    PrintAgainstBare({{"summary", "--summary -j 1 in process"},
                      {"subprocess", "--summary -j 1 as a subprocess"},
                      {"loading", "  of which the loading"},
                      {"statistics", "  of which the statistics"},
                      {"rows", "default output's rows alone"},
                      {"writer own", "  of which varn-track's writer"},
                      {"writer stdio", "  the same rows by one fwrite each"}});
    const auto& t = Timings();
    if (t.count("many -j 1") && t.count("many -j 8"))
        std::printf("--summary, 1,000 files of 7,200 records: -j 1 %.0f ms, -j 8 %.0f ms, "
                    "%.2f times faster\n",
                    t.at("many -j 1") * 1e3, t.at("many -j 8") * 1e3,
                    t.at("many -j 1") / t.at("many -j 8"));
    RemoveBenchDir();
    return 0;
}
