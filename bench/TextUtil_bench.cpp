// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the text and number helpers and of reading a large settings file.
#include "platform/IniFile.h"
#include "text/TextUtil.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Times the text and number helpers on one short fixed input each, then TIniFile on a generated
// file of just over 10 MB. Each benchmark prepares its input before the timed loop and hands the
// results to DoNotOptimize, so that the compiler cannot drop calls whose results nobody reads. The
// cases share no state, so each can be run alone.
void BM_TryParseFloat(benchmark::State& state)
{
    const std::string text = "2.617994";
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextUtil::TryParseFloat(text, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TryParseFloat);

void BM_TryParseFloatFailure(benchmark::State& state)
{
    const std::string text = "55,75";
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextUtil::TryParseFloat(text, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TryParseFloatFailure);

void BM_FloatToFixed(benchmark::State& state)
{
    double value = 359.95;
    for (auto _ : state) {
        // Makes the compiler treat the value as changed, so it cannot format the constant once and
        // reuse the text.
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(TextUtil::FloatToFixed(value, 7, 1));
    }
}
BENCHMARK(BM_FloatToFixed);

void BM_TryStrToInt(benchmark::State& state)
{
    const std::string text = "-5";
    int32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextUtil::TryStrToInt(text, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TryStrToInt);

// Opening a 10 MB settings file (about 800,000 keys) and reading the station's four keys.
void BM_IniFileTenMegabytes(benchmark::State& state)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("varn-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::string file = "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n";  // "Станция" in Windows-1251
        // The size is tested before each append, so the filler ends at or just past 10,000,000
        // bytes.
        for (int i = 0; file.size() < 10'000'000; ++i)
            file += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        // The wanted keys come after all the filler, so a scan from the top passes every other key
        // first.
        file += "StLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\nZone=3\r\n";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the loop opens it.
        std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    }
    for (auto _ : state) {
        const TIniFile ini(path.string(), "Станция", {"StLat", "StLong", "StHeight", "Zone"});
        for (const char* key : {"StLat", "StLong", "StHeight"})
            benchmark::DoNotOptimize(ini.ReadString(key, ""));
        benchmark::DoNotOptimize(ini.ReadInteger("Zone", 3));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_IniFileTenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
