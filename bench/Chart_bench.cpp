// SPDX-License-Identifier: GPL-3.0-or-later
// The chart layer under the loads of a day's recording at 10 Hz (a million points) and of a
// day of live mode (86,400 points, one a second):
// - a million AddXY in ascending, descending and random azimuth order, with the sorted read;
// - drawing a million points, of a Sun-like track and of a random cloud, into 647 x 499;
// - the memory a point costs, model and drawing together;
// - a live tick (AddXY and its repaint request), and a full repaint of 86,400 points;
// - the first paint after a load of 10,000,000 records (eleven and a half days at 10 Hz), whose
//   points come out of order each day.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "chart/view/Chart.h"
#include "plot/HSunPLOTL.h"

namespace {

#if defined(__GLIBC__)
using BenchSupport::HeapInUse;
#endif

constexpr int kMillion = 1'000'000;
constexpr int kDayOfSeconds = 86'400;

enum TOrder { kAscending, kDescending, kRandom };

std::vector<double> Azimuths(int count, TOrder order)
{
    std::vector<double> xs(count);
    for (int i = 0; i < count; ++i)
        xs[i] = 90 + 180.0 * i / count;
    if (order == kDescending)
        std::reverse(xs.begin(), xs.end());
    if (order == kRandom)
        std::shuffle(xs.begin(), xs.end(), std::mt19937(42));
    return xs;
}

// A Sun-like day: azimuth from 60 to 300 degrees, elevation rising to 58 and setting, with
// the antenna's jitter of a few hundredths of a degree.
void FillSunTrack(TPointSeries& series, int count)
{
    std::mt19937 random(1);
    std::normal_distribution<double> jitter(0, 0.03);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / count;
        series.AddXY(60 + 240 * t + jitter(random),
                     58 * std::sin(std::numbers::pi * t) + jitter(random));
    }
}

void FillCloud(TPointSeries& series, int count)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> azimuth(90, 270), elevation(0, 90);
    for (int i = 0; i < count; ++i)
        series.AddXY(azimuth(random), elevation(random));
}

void BM_AddMillion(benchmark::State& state)
{
    const std::vector<double> xs = Azimuths(kMillion, static_cast<TOrder>(state.range(0)));
    for (auto _ : state) {
        TPointSeries series;
        for (int i = 0; i < kMillion; ++i)
            series.AddXY(xs[i], i);
        benchmark::DoNotOptimize(series.SortedX()[kMillion / 2]);
    }
}
BENCHMARK(BM_AddMillion)
    ->Arg(kAscending)
    ->Arg(kDescending)
    ->Arg(kRandom)
    ->ArgName("order(0asc,1desc,2rand)")
    ->Unit(benchmark::kMillisecond);

// The plot window's own chart, drawn into an image of the window's size.
void DrawMillion(benchmark::State& state, void (*fill)(TPointSeries&, int))
{
    THSunPlotFormL form;
    fill(form.SunTrack(), kMillion);
    form.Chart().BottomAxis().SetMinMax(50, 310);
    form.Chart().UpdateFromModel();
    form.Chart().toPixmap(647, 499);  // the merge and the layout, once
    for (auto _ : state) {
        form.Chart().UpdateFromModel();
        QPixmap image = form.Chart().toPixmap(647, 499);
        benchmark::DoNotOptimize(image);
    }
}

void BM_DrawMillionSunTrack(benchmark::State& state)
{
    DrawMillion(state, FillSunTrack);
}
BENCHMARK(BM_DrawMillionSunTrack)->Unit(benchmark::kMillisecond);

void BM_DrawMillionCloud(benchmark::State& state)
{
    DrawMillion(state, FillCloud);
}
BENCHMARK(BM_DrawMillionCloud)->Unit(benchmark::kMillisecond);

#if defined(__GLIBC__)
// Bytes a point costs once added, sorted and drawn: model and drawing buffers together.
void BM_MemoryPerPoint(benchmark::State& state)
{
    const std::vector<double> xs = Azimuths(kMillion, static_cast<TOrder>(state.range(0)));
    THSunPlotFormL form;
    form.Chart().toPixmap(647, 499);
    double bytesPerPoint = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        for (int i = 0; i < kMillion; ++i)
            form.AntennaTrack().AddXY(xs[i], 45 * (1 + std::sin(i * 1e-4)));
        form.Chart().UpdateFromModel();
        QPixmap image = form.Chart().toPixmap(647, 499);
        bytesPerPoint = static_cast<double>(HeapInUse() - before) / kMillion;
        form.AntennaTrack().Clear();
    }
    state.counters["bytes/point"] = bytesPerPoint;
}
BENCHMARK(BM_MemoryPerPoint)
    ->Arg(kAscending)
    ->Arg(kDescending)
    ->Arg(kRandom)
    ->ArgName("order(0asc,1desc,2rand)")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

// A day of live ticks: each adds the Sun's point and so requests a repaint. Reports the mean
// and the worst tick. The repaints themselves run later, once per tick in the program.
void BM_LiveDayOfTicks(benchmark::State& state)
{
    THSunPlotFormL form;
    QApplication::processEvents();
    const bool southern = state.range(0) != 0;  // azimuth falling through the day
    double worst = 0, total = 0;
    for (auto _ : state) {
        form.SunTrack().Clear();
        QApplication::processEvents();
        worst = total = 0;
        for (int i = 0; i < kDayOfSeconds; ++i) {
            const double azimuth =
                southern ? 300 - 240.0 * i / kDayOfSeconds : 60 + 240.0 * i / kDayOfSeconds;
            const auto start = std::chrono::steady_clock::now();
            form.SunTrack().AddXY(azimuth, 58 * std::sin(std::numbers::pi * i / kDayOfSeconds));
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
            total += took.count();
        }
    }
    state.counters["mean tick us"] = total / kDayOfSeconds;
    state.counters["worst tick us"] = worst;
}
BENCHMARK(BM_LiveDayOfTicks)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("southern")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One live tick at the end of a day with the repaint it causes, as the event loop runs it:
// the merge of the new point (a southern station's falling azimuth puts it at the front) and
// the full replot of 86,400 points into the window's buffers.
void BM_LiveTickAndRepaint(benchmark::State& state)
{
    THSunPlotFormL form;
    const bool southern = state.range(0) != 0;
    for (int i = 0; i < kDayOfSeconds; ++i) {
        const double t = static_cast<double>(i) / kDayOfSeconds;
        form.SunTrack().AddXY(southern ? 300 - 240 * t : 60 + 240 * t,
                              58 * std::sin(std::numbers::pi * t));
    }
    form.Chart().BottomAxis().SetMinMax(50, 310);
    QApplication::processEvents();
    double azimuth = southern ? 60 : 300;
    for (auto _ : state) {
        azimuth += southern ? -1e-6 : 1e-6;
        form.SunTrack().AddXY(azimuth, 1);
        form.Chart().replot();
    }
}
BENCHMARK(BM_LiveTickAndRepaint)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("southern")
    ->Unit(benchmark::kMillisecond);

// A full repaint of a day of live points.
void BM_RepaintDay(benchmark::State& state)
{
    THSunPlotFormL form;
    FillSunTrack(form.SunTrack(), kDayOfSeconds);
    form.Chart().BottomAxis().SetMinMax(50, 310);
    QApplication::processEvents();
    for (auto _ : state) {
        form.Chart().replot();
    }
}
BENCHMARK(BM_RepaintDay)->Unit(benchmark::kMillisecond);

// A multi-day recording's points, as a load adds them: the Sun's track of each day from 60 to
// 300 degrees of azimuth, and the antenna's with its jitter. From the second day on every point
// comes out of order.
void FillDays(THSunPlotFormL& form, int records)
{
    constexpr int kPerDay = 864'000;  // 10 Hz
    std::mt19937 random(3);
    std::normal_distribution<double> jitter(0, 0.03);
    for (int i = 0; i < records; ++i) {
        const double t = double(i % kPerDay) / kPerDay;
        const double azimuth = 60 + 240 * t, elevation = 58 * std::sin(std::numbers::pi * t);
        form.SunTrack().AddXY(azimuth, elevation);
        form.AntennaTrack().AddXY(azimuth + jitter(random), elevation + jitter(random));
    }
}

// From the end of reading to the first paint: the merge of the waiting points, the layout and
// the drawing of both series.
void BM_FirstPaintAfterTenMillion(benchmark::State& state)
{
    constexpr int kRecords = 10'000'000;
    THSunPlotFormL form;
    form.Chart().BottomAxis().SetMinMax(50, 310);
    for (auto _ : state) {
        state.PauseTiming();
        form.SunTrack().Clear();
        form.AntennaTrack().Clear();
        FillDays(form, kRecords);
        state.ResumeTiming();
        form.Chart().UpdateFromModel();
        QPixmap image = form.Chart().toPixmap(647, 499);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_FirstPaintAfterTenMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

// The parts of that first paint: the merge of the waiting points alone, and a repaint of the
// merged 20,000,000 points (the rasterising of both series, the layout and the axes).
void BM_MergeAfterTenMillion(benchmark::State& state)
{
    constexpr int kRecords = 10'000'000;
    THSunPlotFormL form;
    for (auto _ : state) {
        state.PauseTiming();
        form.SunTrack().Clear();
        form.AntennaTrack().Clear();
        FillDays(form, kRecords);
        state.ResumeTiming();
        benchmark::DoNotOptimize(form.SunTrack().SortedX());
        benchmark::DoNotOptimize(form.AntennaTrack().SortedX());
    }
}
BENCHMARK(BM_MergeAfterTenMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RepaintTenMillion(benchmark::State& state)
{
    constexpr int kRecords = 10'000'000;
    THSunPlotFormL form;
    form.Chart().BottomAxis().SetMinMax(50, 310);
    FillDays(form, kRecords);
    form.Chart().UpdateFromModel();
    form.Chart().toPixmap(647, 499);
    for (auto _ : state) {
        form.Chart().UpdateFromModel();
        QPixmap image = form.Chart().toPixmap(647, 499);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RepaintTenMillion)->Unit(benchmark::kMillisecond);

// The same repaint with no points: the layout, the background and the axes.
void BM_RepaintEmpty(benchmark::State& state)
{
    THSunPlotFormL form;
    form.Chart().BottomAxis().SetMinMax(50, 310);
    form.Chart().toPixmap(647, 499);
    for (auto _ : state) {
        form.Chart().UpdateFromModel();
        QPixmap image = form.Chart().toPixmap(647, 499);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RepaintEmpty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
