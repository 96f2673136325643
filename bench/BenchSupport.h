// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: a scratch directory, generated Sun-tracking files, the
// fastest-repetition bookkeeping and peak memory readings.
#pragma once

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"

namespace BenchSupport {

namespace fs = std::filesystem;

inline constexpr int kRecords = 1'000'000;
inline constexpr int kZone = 3;

using SunPos::TStation;
inline constexpr TStation kNorth{55.75, 37.62, 150};
inline constexpr TStation kSouth{-33.92, 18.42, 150};

// 20050612-1030 local: 07:30 UT.
inline TDateTime StartTime()
{
    return CoordFile::StartTimeFromName("20050612-1030.CRD");
}

inline void SetStation(const TStation& station)
{
    SunPos::StationLat = station.Latitude;
    SunPos::StationLong = station.Longitude;
    SunPos::StationHeight = station.Height;
}

// A directory of the run's own, removed by RemoveBenchDir.
inline fs::path& BenchDir()
{
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "varn-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

inline void RemoveBenchDir()
{
    std::error_code ignored;
    fs::remove_all(BenchDir(), ignored);
}

inline std::string Number(double value)
{
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, end);
}

// The station settings of the benchmarks' runs, written once: Moscow, zone 3.
inline std::string SettingsPath()
{
    const fs::path path = BenchDir() / "VARNL.INI";
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary)
            << "[Станция]\r\nStLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\nZone=3\r\n";
    return path.string();
}

// A run of `records` records (kRecords unless given) sampled every `step` seconds (10 Hz
// unless given) in BenchDir()/directory/name: the antenna follows the Sun's track with
// pointing noise. The azimuths ascend for a northern station and descend for a southern one
// (written as the mount reports them, 0 to 2pi).
inline std::string WriteTrack(const std::string& directory, const std::string& name,
                              const TStation& station, int records = kRecords, double step = 0.1)
{
    const fs::path folder = BenchDir() / directory;
    fs::create_directories(folder);
    const fs::path path = folder / name;
    if (fs::exists(path))
        return path.string();
    SetStation(station);
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.001);
    const TDateTime startUt = StartTime() - kZone / 24.0;
    double azimuth = 0, elevation = 0;
    // The Sun once a second is track enough; between, the mount creeps.
    const int sunEvery = std::max(1, int(std::lround(1 / step)));
    for (int i = 0; i < records; ++i) {
        const double t = i * step;
        if (i % sunEvery == 0)
            SunPos::SunAzEl(startUt + t / 86400.0, azimuth, elevation);
        out << Number(t) << " 0 "
            << Number(
                   std::fmod(azimuth + noise(random) + 2 * std::numbers::pi, 2 * std::numbers::pi))
            << ' ' << Number(elevation + noise(random)) << "\r\n";
    }
    return path.string();
}

inline std::map<std::string, double>& Timings()
{
    static std::map<std::string, double> timings;
    return timings;
}

// Keeps the fastest of the repetitions: the least disturbed by other work on the machine.
inline void Remember(benchmark::State& state, const std::string& name, double seconds)
{
    const double perIteration = seconds / double(state.iterations());
    const auto [entry, added] = Timings().try_emplace(name, perIteration);
    if (!added && perIteration < entry->second)
        entry->second = perIteration;
}

// Prints each remembered timing against the bare SunAzEl calls of the same run, as
// "label: T ms, R x bare SunAzEl"; rows not measured are left out.
inline void PrintAgainstBare(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    const auto& t = Timings();
    if (!t.count("bare"))
        return;
    std::printf("\n1,000,000 bare SunAzEl: %.1f ms\n", t.at("bare") * 1e3);
    for (const auto& [name, label] : rows)
        if (t.count(name))
            std::printf("%s: %.1f ms, %.2f x bare SunAzEl\n", label, t.at(name) * 1e3,
                        t.at(name) / t.at("bare"));
}

inline double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 1,000,000 bare SunAzEl calls at the instants of a 10 Hz run.
inline void BareSunAzEl(benchmark::State& state)
{
    SetStation(kNorth);
    const TDateTime startUt = StartTime() - kZone / 24.0;
    double total = 0;
    for (auto _ : state) {
        const double begin = Seconds();
        for (int i = 0; i < kRecords; ++i) {
            double azimuth, elevation;
            SunPos::SunAzEl(startUt + i * 0.1 / 86400.0, azimuth, elevation);
            benchmark::DoNotOptimize(azimuth);
            benchmark::DoNotOptimize(elevation);
        }
        total += Seconds() - begin;
    }
    Remember(state, "bare", total);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The 1,000,000-record run at 10 Hz of the benchmarks that take one large run.
inline std::string MillionRecords()
{
    return WriteTrack("million", "20050612-1030.CRD", kNorth);
}

// Calls `run` (varn-track's command line in this process) with standard output on /dev/null;
// what it returns.
template <class Run>
int WithQuietOutput(Run&& run)
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    const int status = run();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return status;
}

#if defined(__GLIBC__)
// Bytes the C library's heap holds for the program now.
inline size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif

inline long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace BenchSupport
