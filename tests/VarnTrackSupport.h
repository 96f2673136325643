// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of varn-track share: the built executable run on small coordinate files in a
// temporary directory of the test's own, with its standard output, standard error and exit
// status.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SunReferenceTable.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"
#include "tests/SpecialFiles.h"
#include "track/TrackLoad.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"

extern char** environ;

namespace VarnTrackTesting {

namespace fs = std::filesystem;

inline constexpr double kRadToDeg = 180.0 / std::numbers::pi;
inline constexpr double kDegToRad = std::numbers::pi / 180.0;

inline const char* const kHeader = "t,antenna_az,antenna_el,sun_az,sun_el\n";
inline const char* const kSummaryHeader =
    "file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep\n";
inline const char* const kUsageLine =
    "Usage: varn-track [--ini FILE] [--ephemeris theory|precise] [--dut1 SECONDS]\n";
inline const char* const kNoStartTime1 = "Ошибка определения времени начала сопровождения!";
inline const char* const kNoSettings1 = "Ошибка загрузки INI-файла";
inline const char* const kNoSun2 = "Расчет координат Солнца невозможен";

// A settings file's station and zone.
struct TSettings {
    SunPos::TStation Station;
    int Zone;
};
inline constexpr TSettings kMoscow{{55.75, 37.62, 150}, 5};  // zone 5: not the default 3
inline constexpr TSettings kCapeTown{{-33.92, 18.42, 10}, 2};

inline std::string Shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

inline TDateTime LocalTime(int year, int month, int day, int hour, int minute)
{
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// The Sun in degrees as the chart plots it, for a record `seconds` after a local start.
inline void ChartSun(const TSettings& station, TDateTime start, double seconds, double& az,
                     double& el)
{
    double azimuth, elevation;
    SunPos::SunAzEl(station.Station, start + seconds / 86400.0 - station.Zone / 24.0, azimuth,
                    elevation);
    az = azimuth * kRadToDeg;
    if (station.Station.Latitude < 0 && az > 180)
        az -= 360;
    el = elevation * kRadToDeg;
}

struct TRecord {
    double Seconds, Azimuth, Elevation;  // radians, as the file holds them
};

inline std::string FileText(const std::vector<TRecord>& records)
{
    std::string text;
    for (const TRecord& r : records)
        text += Shortest(r.Seconds) + " 0 " + Shortest(r.Azimuth) + " " + Shortest(r.Elevation) +
                "\r\n";
    return text;
}

// The row varn-track prints for a record: the Sun only with a start time.
inline std::string Row(const TRecord& r, const TSettings& station, TDateTime start)
{
    double az = r.Azimuth * kRadToDeg;
    if (station.Station.Latitude < 0 && az > 180)
        az -= 360;
    std::string row =
        Shortest(r.Seconds) + "," + Shortest(az) + "," + Shortest(r.Elevation * kRadToDeg);
    if (start == 0)
        return row + ",,\n";
    double sunAz, sunEl;
    ChartSun(station, start, r.Seconds, sunAz, sunEl);
    return row + "," + Shortest(sunAz) + "," + Shortest(sunEl) + "\n";
}

inline std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, delimiter))
        parts.push_back(part);
    return parts;
}

// A run of a program: its exit status and output. The first line of varn-track's standard
// output, the comment that names the Sun and the air, is kept apart in SunLine (without its
// line end), so that the tests of what follows it read as the rows themselves.
struct TRun {
    int Status = -1;
    std::string Out, Err;
    std::string SunLine;
};

inline constexpr const char* kTheorySunLine = "# ephemeris theory, refraction none";
inline constexpr const char* kPreciseSunLine = "# ephemeris precise, refraction none";

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VarnTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* binaryDir = std::getenv("VARN_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr) << "VARN_BINARY_DIR is not set";
        FProgram = (fs::path(binaryDir) / "tools" / "varn-track").string();
        ASSERT_TRUE(fs::exists(FProgram)) << FProgram;
        std::string pattern = (fs::temp_directory_path() / "varn-track-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        fs::create_directory(FDir / "run");
        FIni = WriteIni("VARNL.INI", kMoscow);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string WriteIni(const std::string& name, const TSettings& s)
    {
        return Write(name, "[Станция]\r\nStLat=" + Shortest(s.Station.Latitude) +
                               "\r\nStLong=" + Shortest(s.Station.Longitude) +
                               "\r\nStHeight=" + Shortest(s.Station.Height) +
                               "\r\nZone=" + std::to_string(s.Zone) + "\r\n");
    }
    std::string Missing(const std::string& name) const { return (FDir / name).string(); }
    // Runs make-sample with `args` in the test's directory; true when it succeeded.
    bool MakeSample(const std::vector<std::string>& args)
    {
        const std::string program = (fs::path(FProgram).parent_path() / "make-sample").string();
        std::vector<std::string> all(args);
        return Run(all, program, FDir.string()).Status == 0;
    }

    // Runs `program` (varn-track by default) with `args` in the directory `cwd` (the test's own
    // when empty).
    TRun Run(const std::vector<std::string>& args, std::string program = {},
             const std::string& cwd = {}, bool together = false)
    {
        if (program.empty())
            program = FProgram;
        const std::string outPath = (FDir / "run" / "stdout").string();
        const std::string errPath = (FDir / "run" / "stderr").string();
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), kCreate, 0600);
        if (together)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), kCreate, 0600);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        pid_t pid = 0;
        const int error =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        TRun run;
        EXPECT_EQ(error, 0) << "cannot start " << program;
        if (error != 0)
            return run;
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "varn-track did not exit normally";
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(outPath);
        run.Err = ReadAll(errPath);
        if (run.Out.starts_with("# ephemeris ")) {
            const std::size_t end = run.Out.find('\n');
            run.SunLine = run.Out.substr(0, end);
            run.Out.erase(0, end == std::string::npos ? end : end + 1);
        }
        return run;
    }

    static std::string Section(const std::string& path, const std::string& start)
    {
        return "# " + path + " start=" + start + "\n" + kHeader;
    }

    fs::path FDir;
    std::string FProgram, FIni;
};

// Records that cross 180 degrees of azimuth: 3pi/2 is 270 for a northern station, -90 for a
// southern one.
inline const std::vector<TRecord> kRecords = {
    {0, 3.1, 0.9}, {3600, 3 * std::numbers::pi / 2, 0.8}, {5400.5, std::numbers::pi / 2, 0.25}};

}  // namespace VarnTrackTesting
