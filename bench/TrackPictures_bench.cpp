// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's pictures end to end, in this process through its command line with standard
// output on /dev/null:
//   - 100 runs of 7,200 records with --plot DIR (a PNG each), with every core against one
//     (at most 0.3);
//   - the picture of one run of 1,000,000 records (10 Hz), in this process from the points as
//     loaded: PNG under 0.4 s, SVG and PDF each under 5 MB;
//   - the same end to end, --summary --plot FILE against --summary alone, and with the model's
//     panels (--model all --plot FILE), whose dots against the sky fill them.
//
//   TrackPictures_bench [--benchmark_repetitions=3]   the figures at the end use the fastest
//                                                     repetition of each
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recording/CoordFile.h"
#include "track/TrackCommand.h"
#include "track/pictures/TrackPlot.h"

namespace {

using namespace BenchSupport;

constexpr int kRuns = 100, kRunRecords = 7200;

// A hundred two-hour runs at 1 Hz in one directory, each starting on a day and hour of its own
// (a picture's name is its run's).
std::vector<std::string> HundredRuns()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kRuns; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "200506%02d-%02d30.CRD", 1 + i / 4, 9 + i % 4);
        paths.push_back(WriteTrack("runs", name, kNorth, kRunRecords, 1.0));
    }
    return paths;
}

// Runs varn-track's command line, pictures and all, with its standard output on /dev/null;
// its exit status.
int RunQuietly(const std::vector<std::string>& args)
{
    return WithQuietOutput([&] {
        return VarnTrack::RunCommandLine(args, VarnTrack::WriteRunPicture,
                                         VarnTrack::PreparePictures, VarnTrack::WriteDriftPicture);
    });
}

void Measure(benchmark::State& state, const std::string& name, std::vector<std::string> options,
             const std::vector<std::string>& files, int records)
{
    options.insert(options.end(), {"--ini", SettingsPath()});
    options.insert(options.end(), files.begin(), files.end());
    double total = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        if (RunQuietly(options) != 0)
            state.SkipWithError("varn-track failed");
        total += Seconds() - begin;
    }
    Remember(state, name, total);
    state.SetItemsProcessed(state.iterations() * records);
}

std::string PicturesDir()
{
    return (BenchDir() / "pictures").string();
}

void BM_HundredRuns_Plot(benchmark::State& state)
{
    Measure(state, "hundred", {"--plot", PicturesDir()}, HundredRuns(), kRuns * kRunRecords);
}

void BM_HundredRuns_PlotOneJob(benchmark::State& state)
{
    Measure(state, "hundred -j 1", {"-j", "1", "--plot", PicturesDir()}, HundredRuns(),
            kRuns * kRunRecords);
}

// Where the benchmarks write the picture named `stem` with `extension`.
std::string PicturePath(const std::string& stem, const char* extension)
{
    return (BenchDir() / (stem + extension)).string();
}

// The size of the file at `path` in megabytes; 0 when there is none.
double Megabytes(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path, error);
    return error ? 0 : double(bytes) / 1e6;
}

void BM_Million_Summary(benchmark::State& state)
{
    Measure(state, "million summary", {"--summary"}, {MillionRecords()}, kRecords);
}

// The million records with `options` and --plot to the picture named `stem`.
void MeasurePlot(benchmark::State& state, const std::string& stem, const char* extension,
                 std::vector<std::string> options)
{
    const std::string path = PicturePath(stem, extension);
    options.insert(options.end(), {"--plot", path});
    Measure(state, stem + ' ' + extension, options, {MillionRecords()}, kRecords);
    state.counters["MB"] = Megabytes(path);
}

void BM_Million_Plot(benchmark::State& state, const char* extension)
{
    MeasurePlot(state, "million", extension, {"--summary"});
}

void BM_Million_ModelPlot(benchmark::State& state, const char* extension)
{
    MeasurePlot(state, "million-model", extension, {"--model", "all", "--refraction", "none"});
}

// The million records' points as varn-track keeps them for the picture, loaded once.
const std::vector<CoordFile::TTrackPoint>& MillionPoints()
{
    static const std::vector<CoordFile::TTrackPoint> points = [] {
        std::vector<CoordFile::TTrackPoint> loaded;
        CoordFile::ReadTrack(MillionRecords(), kNorth, StartTime(), kZone,
                             [&](const CoordFile::TTrackPoint& p) { loaded.push_back(p); });
        return loaded;
    }();
    return points;
}

// The picture alone: the residuals worked out, drawn, encoded and written.
void BM_Million_Picture(benchmark::State& state, const char* extension)
{
    const std::vector<CoordFile::TTrackPoint>& points = MillionPoints();
    const std::shared_ptr<void> prepared = VarnTrack::PreparePictures();
    const std::string path = PicturePath("drawn", extension);
    double total = 0;
    std::string error;
    for (auto _ : state) {
        const double begin = Seconds();
        const VarnTrack::TTrackPicture picture = VarnTrack::MakeTrackPicture(
            {"20050612-1030.CRD", "12.06.2005 10:30:00", "55.75 N 37.62 E", "ephemeris theory", ""},
            points, nullptr);
        if (!VarnTrack::WriteTrackPicture(picture, path, error))
            state.SkipWithError(error.c_str());
        total += Seconds() - begin;
    }
    Remember(state, std::string("drawn ") + extension, total);
    state.counters["MB"] = Megabytes(path);
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

BENCHMARK_CAPTURE(BM_Million_Picture, png, ".png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Million_Picture, svg, ".svg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Million_Picture, pdf, ".pdf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HundredRuns_Plot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HundredRuns_PlotOneJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Million_Summary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Million_Plot, png, ".png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Million_Plot, svg, ".svg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Million_Plot, pdf, ".pdf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Million_ModelPlot, png, ".png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Million_ModelPlot, svg, ".svg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Million_ModelPlot, pdf, ".pdf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& t = Timings();
    std::printf("\n");
    if (t.count("hundred") && t.count("hundred -j 1"))
        std::printf("--plot DIR over %d runs of %d records: %.1f ms, -j 1 %.1f ms: %.2f of -j 1 "
                    "(at most 0.3)\n",
                    kRuns, kRunRecords, t.at("hundred") * 1e3, t.at("hundred -j 1") * 1e3,
                    t.at("hundred") / t.at("hundred -j 1"));
    for (const char* extension : {".png", ".svg", ".pdf"}) {
        const std::string drawn = std::string("drawn ") + extension;
        const std::string plot = std::string("million ") + extension;
        const std::string model = std::string("million-model ") + extension;
        if (t.count(drawn))
            std::printf("the picture of 1,000,000 records as %s: %.1f ms, the file %.2f MB\n",
                        extension, t.at(drawn) * 1e3, Megabytes(PicturePath("drawn", extension)));
        if (t.count(plot) && t.count("million summary"))
            std::printf("--summary --plot %s over 1,000,000 records: %.1f ms, %.1f ms beyond "
                        "--summary's %.1f ms; the file %.2f MB\n",
                        extension, t.at(plot) * 1e3, (t.at(plot) - t.at("million summary")) * 1e3,
                        t.at("million summary") * 1e3,
                        Megabytes(PicturePath("million", extension)));
        if (t.count(model))
            std::printf("--model all --plot %s over 1,000,000 records: %.1f ms; the file %.2f MB "
                        "(SVG and PDF under 5 MB)\n",
                        extension, t.at(model) * 1e3,
                        Megabytes(PicturePath("million-model", extension)));
    }
    RemoveBenchDir();
    return 0;
}
