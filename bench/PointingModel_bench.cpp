// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing model's fit over 10 runs of 7,200 records (all seven terms, and every term of the
// table with the harmonics; clipping at 4 rms) against the summary statistics over the same
// points, and one run's picture in each format.
//
//   PointingModel_bench [--benchmark_repetitions=5]
//
// The records are made in memory: the compact theory's Sun through a mount with all seven
// terms, with 1 arcsecond of noise; reading the files is the same for both and left out.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "pointing/PointingModel.h"
#include "pointing/PointingStats.h"
#include "track/pictures/TrackPlot.h"

namespace {

constexpr int kRuns = 10, kRunRecords = 7200;
constexpr double kDeg = std::numbers::pi / 180.0, kArcsec = kDeg / 3600.0;

// Ten two-hour runs, one a week from 1 March, from 10:00 UT at 40 N 0 E, one record a second.
const std::vector<CoordFile::TTrackPoint>& Points()
{
    static const std::vector<CoordFile::TTrackPoint> points = [] {
        const SunPos::TStation station{40, 0, 0};
        VarnTrack::TMountFaults faults{{123, -45, 17, -28, 12, -9, 35}};
        for (double& term : faults.Terms)
            term *= kArcsec;
        std::mt19937 engine(1);
        std::normal_distribution<double> noise(0.0, kArcsec);
        std::vector<CoordFile::TTrackPoint> all;
        for (int run = 0; run < kRuns; ++run) {
            TDateTime start = 0;
            TryEncodeDate(2024, 3, 1, start);
            start += 7 * run + 10.0 / 24;
            for (int t = 0; t < kRunRecords; ++t) {
                double az, el;
                SunPos::SunAzEl(station, start + t / 86400.0, az, el);
                VarnTrack::TAzEl encoders = VarnTrack::EncoderReadings({az, el}, faults);
                encoders.El += noise(engine);
                encoders.Az += noise(engine) / std::cos(el);
                all.push_back({double(t), encoders.Az / kDeg, encoders.El / kDeg, true, az / kDeg,
                               el / kDeg});
            }
        }
        return all;
    }();
    return points;
}

void BM_Summary_Statistics(benchmark::State& state)
{
    const auto& points = Points();
    for (auto _ : state) {
        VarnTrack::TPointingStats stats;
        for (const CoordFile::TTrackPoint& point : points)
            stats.Add(point);
        benchmark::DoNotOptimize(stats.ElRms());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}
BENCHMARK(BM_Summary_Statistics)->Unit(benchmark::kMillisecond);

// The fit of `terms` to every record.
void FitBenchmark(benchmark::State& state, const std::vector<VarnTrack::TTerm>& terms)
{
    const auto& points = Points();
    std::vector<VarnTrack::TModelRecord> records;
    VarnTrack::TFitRequest request;
    request.Terms = terms;
    for (auto _ : state) {
        records.clear();
        for (const CoordFile::TTrackPoint& p : points)
            records.push_back(VarnTrack::ModelRecord(p, 0));
        const VarnTrack::TModelFit fit = VarnTrack::FitModel(records, request);
        if (fit.Used < points.size() * 99 / 100)
            state.SkipWithError("the fit dropped too many records");
        benchmark::DoNotOptimize(fit.RmsAfter);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

// --model all: the seven.
void BM_Fit_AllTerms(benchmark::State& state)
{
    FitBenchmark(state, {VarnTrack::kStandardTerms.begin(), VarnTrack::kStandardTerms.end()});
}
BENCHMARK(BM_Fit_AllTerms)->Unit(benchmark::kMillisecond);

// Every term of the table, the seven and the eighteen harmonics.
void BM_Fit_EveryTerm(benchmark::State& state)
{
    FitBenchmark(state, {VarnTrack::kAllTerms.begin(), VarnTrack::kAllTerms.end()});
}
BENCHMARK(BM_Fit_EveryTerm)->Unit(benchmark::kMillisecond);

// One run's picture with the model's panel, written to a scratch file.
void BM_Plot(benchmark::State& state, const char* extension)
{
    const auto& all = Points();
    const std::vector<CoordFile::TTrackPoint> run(all.begin(), all.begin() + kRunRecords);
    std::vector<VarnTrack::TModelRecord> records;
    for (const CoordFile::TTrackPoint& p : run)
        records.push_back(VarnTrack::ModelRecord(p, 0));
    VarnTrack::TFitRequest request;
    request.Terms = {VarnTrack::kStandardTerms.begin(), VarnTrack::kStandardTerms.end()};
    const VarnTrack::TModelFit fit = VarnTrack::FitModel(records, request);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("PointingModel_bench_" + std::to_string(::getpid()) + extension))
                                 .string();
    std::string error;
    for (auto _ : state) {
        const VarnTrack::TTrackPicture picture = VarnTrack::MakeTrackPicture(
            {"20240301-1000.CRD", "01.03.2024 10:00:00", "40 N 0 E", "ephemeris theory", ""}, run,
            &fit, fit.States);
        if (!VarnTrack::WriteTrackPicture(picture, path, error))
            state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_Plot, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plot, svg, ".svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plot, pdf, ".pdf")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
