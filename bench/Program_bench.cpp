// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a station's largest loads, through the real windows (offscreen):
// - loading a 1,000,000-record coordinate file into the chart with its Sun track, for a
//   northern and a southern station, against 1,000,000 bare SunAzEl calls in the same run,
//   and the memory the load takes beyond the series' points;
// - a day of live mode: 86,400 ticks driven by the test clock with following on, each tick
//   with its point and its repaint request, the memory per point, and a repaint of the day.
//
//   Program_bench [--benchmark_repetitions=3]   the ratios use the fastest repetition
#include <algorithm>
#include <cstdio>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QPixmap>

#include "bench/BenchSupport.h"
#include "chart/view/Chart.h"
#include "panel/ProgramWindows.h"
#include "panel/VarnMFL.h"
#include "platform/AppPaths.h"
#include "plot/HSunPLOTL.h"
#include "ui/MessageBox.h"
#include "ui/OpenDialog.h"

namespace {

using namespace BenchSupport;

// Both windows as the program has them, with the settings file of the benchmark's station
// and the boxes silenced (they would stop the run).
class TProgram {
public:
    explicit TProgram(const TStation& station)
    {
        const fs::path settings = BenchDir() / "VARNL.INI";
        std::ofstream(settings, std::ios::binary)
            << "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\nStLat=" << Number(station.Latitude)
            << "\r\nStLong=" << Number(station.Longitude) << "\r\nStHeight=150\r\nZone=" << kZone
            << "\r\n";
        AppPaths::SetSettingsFilePathForTesting(settings.string());
        Dialogs::SetMessageHook([](const QString& text) {
            std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        });
        Dialogs::SetErrorHook([](const QString& text) {
            std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
        });
        // The computer keeps the station's zone, as the program asks.
        SetUtcOffsetForTesting([] { return kZone * 3600; });
        Windows = std::make_unique<TProgramWindows>();
        Panel = &Windows->ControlPanel();
        Plot = &Windows->PlotWindow();
        QApplication::processEvents();
    }
    ~TProgram()
    {
        Dialogs::SetOpenDialogHook({});
        Dialogs::SetMessageHook({});
        Dialogs::SetErrorHook({});
        SetUtcOffsetForTesting({});
        AppPaths::SetSettingsFilePathForTesting({});
        SetClockForTesting({});
    }
    void Load(const std::string& path)
    {
        Dialogs::SetOpenDialogHook([path](const Dialogs::TOpenDialog&) {
            return std::optional<QString>(QString::fromStdString(path));
        });
        Panel->LoadItem()->trigger();
    }
    std::unique_ptr<TProgramWindows> Windows;
    TfrmVarnL* Panel = nullptr;
    THSunPlotFormL* Plot = nullptr;
};

void BM_SunAzEl_Bare(benchmark::State& state)
{
    BareSunAzEl(state);
}

void LoadThroughThePanel(benchmark::State& state, const TStation& station, const char* label)
{
    const std::string path = WriteTrack(label, "20050612-1030.CRD", station);
    TProgram program(station);
    double total = 0;
    for (auto _ : state) {
        program.Plot->AntennaTrack().Clear();  // outside the timing: the load clears them too
        program.Plot->SunTrack().Clear();
        const double begin = Seconds();
        program.Load(path);
        total += Seconds() - begin;
    }
    if (program.Plot->AntennaTrack().Count() != kRecords ||
        program.Plot->SunTrack().Count() != kRecords)
        state.SkipWithError("the load did not plot every record");
    Remember(state, label, total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The first load of a fresh program: how far the peak resident size grows, against what the
// series hold afterwards.
void MeasureLoadMemory()
{
    const std::string path = WriteTrack("south", "20050612-1030.CRD", kSouth);
    TProgram program(kSouth);
#if defined(__GLIBC__)
    const size_t heapBefore = HeapInUse();
#endif
    const long peakBefore = PeakRssKb();
    program.Load(path);
    const long peakAfter = PeakRssKb();
    std::printf("load memory: %d records; peak RSS grew by %.1f MB",
                program.Plot->AntennaTrack().Count(), (peakAfter - peakBefore) / 1e3);
#if defined(__GLIBC__)
    const double seriesMb = double(HeapInUse() - heapBefore) / 1e6;
    std::printf(", the series hold %.1f MB, so the load took %.1f MB beyond its points", seriesMb,
                (peakAfter - peakBefore) / 1e3 - seriesMb);
#endif
    std::printf("\n");
}

void BM_Load_North(benchmark::State& state)
{
    LoadThroughThePanel(state, kNorth, "north");
}
void BM_Load_South(benchmark::State& state)
{
    LoadThroughThePanel(state, kSouth, "south");
}

void BM_LiveDay(benchmark::State& state)
{
    constexpr int kTicks = 86'400;
    TProgram program(kNorth);
    program.Panel->CoordsInfoItem()->trigger();  // live mode on, the settings read
    program.Panel->LiveTimer()->stop();          // the test clock drives the ticks
    program.Panel->ScaleTrackingItem()->trigger();
    TDateTime start = 0;
    TryEncodeDate(2005, 6, 21, start);
    double worstTick = 0, meanTick = 0, repaint = 0, bytesPerPoint = 0;
    for (auto _ : state) {
        program.Plot->SunTrack().Clear();
        QApplication::processEvents();
#if defined(__GLIBC__)
        const size_t heapBefore = HeapInUse();
#endif
        double sum = 0;
        worstTick = 0;
        for (int i = 0; i < kTicks; ++i) {
            SetClockForTesting([local = start + i / 86400.0] { return local; });
            const double begin = Seconds();
            program.Panel->tmr1000Timer();
            const double tick = Seconds() - begin;
            sum += tick;
            worstTick = std::max(worstTick, tick);
        }
        meanTick = sum / kTicks;
#if defined(__GLIBC__)
        bytesPerPoint = double(HeapInUse() - heapBefore) / kTicks;
#endif
        // The day's track drawn into the plot window's chart.
        TChart& chart = program.Plot->Chart();
        const double begin = Seconds();
        const QPixmap image = chart.toPixmap(chart.width(), chart.height());
        repaint = Seconds() - begin;
        benchmark::DoNotOptimize(image.cacheKey());
    }
    if (program.Plot->SunTrack().Count() != kTicks)
        state.SkipWithError("a tick added no point");
    state.counters["mean_tick_us"] = meanTick * 1e6;
    state.counters["worst_tick_us"] = worstTick * 1e6;
    state.counters["bytes_per_point"] = bytesPerPoint;
    state.counters["repaint_ms"] = repaint * 1e3;
}

BENCHMARK(BM_SunAzEl_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_North)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Load_South)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LiveDay)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MeasureLoadMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintAgainstBare(
        {{"north", "load north through the panel"}, {"south", "load south through the panel"}});
    RemoveBenchDir();
    return 0;
}
