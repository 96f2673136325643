// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader on a 200 MB settings file: LoadStation against one plain reading of
// the same file, and the peak memory that the reading adds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/ReadOnlyFile.h"
#include "recording/Station.h"

namespace {

using namespace BenchSupport;

constexpr std::size_t kFileSize = 200'000'000;

// Sections of key lines, comments and one long line per megabyte, then the station's own
// section at the very end, so that the whole file is read.
const std::string& SettingsPath()
{
    static const std::string path = [] {
        const fs::path file = BenchDir() / "VARNL.INI";
        std::ofstream out(file, std::ios::binary);
        std::string block;
        for (int i = 0; block.size() < 1'000'000; ++i) {
            if (i % 1000 == 0)
                block += "[Section" + std::to_string(i) + "]\r\n; a comment line\r\n";
            block += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        }
        block += "Long=" + std::string(20000, 'x') + "\r\n";
        for (std::size_t written = 0; written < kFileSize; written += block.size())
            out << block;
        out << "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\nStLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\n"
               "Zone=3\r\n";
        return file.string();
    }();
    return path;
}

void BM_LoadStation200MB(benchmark::State& state)
{
    const std::string& path = SettingsPath();
    for (auto _ : state) {
        int32_t zone = 0;
        if (!Station::LoadStation(path, zone) || zone != 3)
            state.SkipWithError("the station was not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_LoadStation200MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same file read once in 64 KB blocks, nothing done with it: the floor.
void BM_ReadOnce200MB(benchmark::State& state)
{
    const std::string& path = SettingsPath();
    std::string block(std::size_t(1) << 16, '\0');
    for (auto _ : state) {
        TReadOnlyFile file(path, TReadOnlyFile::TWriters::Allowed);
        std::size_t total = 0;
        while (const std::size_t count = file.Read(block.data(), block.size()))
            total += count;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_ReadOnce200MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void MeasureMemory()
{
    const std::string& path = SettingsPath();
    const long before = PeakRssKb();
    int32_t zone = 0;
    const bool loaded = Station::LoadStation(path, zone);
    const long after = PeakRssKb();
    std::printf("memory: %.0f MB settings file, loaded %d; peak RSS %ld KB before, %ld KB after "
                "(+%ld KB)\n",
                double(fs::file_size(path)) / 1e6, int(loaded), before, after, after - before);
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
    RemoveBenchDir();
    return 0;
}
