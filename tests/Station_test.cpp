// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/Station.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"
#include "tests/SpecialFiles.h"

namespace {

// Checks how station settings are read from an INI file and how they are formatted as one line of
// text. LoadStation leaves its results in the SunPos station variables and in the zone passed to
// it, so the tests set known values first and then compare what is left, after failed loads too. A
// table of small files covers the syntax. Further tests cover paths that are no regular files and
// the memory taken by a huge one.
const std::string kSectionCp1251 = "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n";  // [Станция]

// The station and the zone that the settings leave.
struct TSettingsValues {
    SunPos::TStation Station;
    int32_t Zone;
};

struct TLoadCase {
    const char* Name;
    std::string Settings;  // file contents; "-" for no file
    bool Loaded;
    TSettingsValues After;  // starting from {{1, 2, 3}, 4}
};

class LoadStationTest : public ::testing::TestWithParam<TLoadCase> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam works in this
    // initializer. The case's name keeps the files of different cases apart.
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() /
        ("varn_station_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         GetParam().Name + ".ini");
    // For a path that does not exist remove returns false and does not throw, so the case without
    // a file ends cleanly too.
    void TearDown() override { std::filesystem::remove(Path); }
};

TEST_P(LoadStationTest, ReadsWhatTheFileHolds)
{
    const TLoadCase& c = GetParam();
    // Binary mode keeps the line ends and the section's bytes as given. The temporary stream
    // closes at the end of the statement, so the file is complete before it is loaded.
    if (c.Settings != "-")
        std::ofstream(Path, std::ios::binary) << c.Settings;
    SunPos::StationLat = 1;
    SunPos::StationLong = 2;
    SunPos::StationHeight = 3;
    int32_t zone = 4;

    EXPECT_EQ(Station::LoadStation(Path.string(), zone), c.Loaded);
    EXPECT_EQ(SunPos::StationLat, c.After.Station.Latitude);
    EXPECT_EQ(SunPos::StationLong, c.After.Station.Longitude);
    EXPECT_EQ(SunPos::StationHeight, c.After.Station.Height);
    EXPECT_EQ(zone, c.After.Zone);
}

const std::string kValid = kSectionCp1251 + "StLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\n";

// The failing cases show the order of reading: latitude, longitude, height. The first bad value
// ends the load, keeps what was parsed of it and leaves the later ones alone: "37,62" leaves
// longitude 37, height 3 and zone 4, and "55.75N" leaves latitude 5575. A missing number reads as
// 0 and fails. A missing Zone gives 3 and the load still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStationTest,
    ::testing::Values(
        TLoadCase{"complete", kValid + "Zone=3\r\n", true, {{55.75, 37.62, 150}, 3}},
        TLoadCase{"noFile", "-", false, {{0, 2, 3}, 4}},
        TLoadCase{"emptyFile", "", false, {{0, 2, 3}, 4}},
        TLoadCase{"otherSection", "[Station]\r\nStLat=55.75\r\n", false, {{0, 2, 3}, 4}},
        TLoadCase{"commaInLongitude",
                  kSectionCp1251 + "StLat=55.75\r\nStLong=37,62\r\nStHeight=150\r\n",
                  false,
                  {{55.75, 37, 3}, 4}},
        TLoadCase{"heightMissing",
                  kSectionCp1251 + "StLat=-33.9\r\nStLong=18.4\r\n",
                  false,
                  {{-33.9, 18.4, 0}, 4}},
        TLoadCase{"trailingLetter", kSectionCp1251 + "StLat=55.75N\r\n", false, {{5575, 2, 3}, 4}},
        TLoadCase{"noZone", kValid, true, {{55.75, 37.62, 150}, 3}},
        TLoadCase{"fractionalZone", kValid + "Zone=3.5\r\n", true, {{55.75, 37.62, 150}, 3}},
        TLoadCase{"negativeZone", kValid + "Zone=-5\r\n", true, {{55.75, 37.62, 150}, -5}},
        TLoadCase{"hexadecimalZone", kValid + "Zone=0x0A\r\n", true, {{55.75, 37.62, 150}, 10}},
        TLoadCase{"quotedAndBlanks",
                  kSectionCp1251 + "StLat='55.75'\r\n  stlong =  \"37.62\"  \r\nSTHEIGHT=150\r\n",
                  true,
                  {{55.75, 37.62, 150}, 3}},
        TLoadCase{"utf8",
                  "[Станция]\nStLat=55.75\nStLong=37.62\nStHeight=150\nZone=2\n",
                  true,
                  {{55.75, 37.62, 150}, 2}},
        TLoadCase{"lowerCaseSection",
                  "[станция]\nStLat=1e1\nStLong=-.5\nStHeight=0\n",
                  true,
                  {{10, -0.5, 0}, 3}}),
    [](const ::testing::TestParamInfo<TLoadCase>& info) { return std::string(info.param.Name); });

struct TSummaryCase {
    TSettingsValues Station;
    const char* Text;
};

class SummaryTest : public ::testing::TestWithParam<TSummaryCase> {};

TEST_P(SummaryTest, FormatsTheHeldValues)
{
    const TSettingsValues& s = GetParam().Station;
    EXPECT_EQ(Station::Summary(s.Station.Latitude, s.Station.Longitude, s.Station.Height, s.Zone),
              GetParam().Text);
}

// Short values are padded on the left to 5, 6, 3 and 2 characters, and longer ones widen the text.
// 0.125, -179.125 and 2.5 are exact in binary, hence true ties, and must round away from zero;
// rounding to even would give 0.12, -179.12 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryTest,
    ::testing::Values(TSummaryCase{{{55.75, 37.62, 150}, 3}, "Lt:55.75 Lg: 37.62 H:150 Z: 3"},
                      TSummaryCase{{{0, 0, 0}, 0}, "Lt: 0.00 Lg:  0.00 H:  0 Z: 0"},
                      TSummaryCase{{{-33.9, 18.4, 0}, 2}, "Lt:-33.90 Lg: 18.40 H:  0 Z: 2"},
                      TSummaryCase{{{0.125, -179.125, 2.5}, -5}, "Lt: 0.13 Lg:-179.13 H:  3 Z:-5"},
                      TSummaryCase{{{5575, 37, 12345.5}, 12},
                                   "Lt:5575.00 Lg: 37.00 H:12346 Z:12"}));

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings files that are no regular files, and huge ones

namespace {

namespace fs = std::filesystem;

class StationFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varn-station-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp writes the final name over the X's in pattern, so the directory is known only
        // after the call.
        FDir = pattern;
        SunPos::StationLat = 1;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }
    fs::path FDir;
};

TEST_F(StationFileTest, WhatIsNoRegularFileReadsAsNoSettingsWithoutWaiting)
{
    const std::string fifo = (FDir / "fifo.INI").string();
    SpecialFiles::MakeFifo(fifo);
    const std::string written = (FDir / "written.INI").string();
    // Must outlive the loop: while this writer stays open, a reader that takes the record waits
    // for more instead of meeting the end of the file.
    const SpecialFiles::TFifoWithWriter writer(written);
    const std::string socket = (FDir / "socket.INI").string();
    SpecialFiles::MakeSocket(socket);
    std::vector<std::string> paths = {fifo, written, socket};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        paths.push_back(device);
    for (const std::string& path : paths) {
        int32_t zone = 4;
        EXPECT_FALSE(Station::LoadStation(path, zone)) << path;
        EXPECT_EQ(SunPos::StationLat, 0) << path;  // as a missing file
        EXPECT_EQ(zone, 4);
    }
}

// The resident memory's peak since the last reset, and the reset (Linux).
long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Without the flush a refused write could stay unnoticed in the buffer, and the stream would
    // still look good.
    clear.flush();
    return bool(clear);
}

TEST_F(StationFileTest, AHugeFileIsReadInBoundedMemory)
{
    // 128 MB of NUL characters (one line that is never read) before the station.
    const std::string path = (FDir / "VARNL.INI").string();
    constexpr off_t kSize = off_t(128) << 20;
    {
        // Creates the empty file, as truncate only resizes one that exists.
        std::ofstream(path, std::ios::binary);
    }
    // The extension reads as NUL characters, and most file systems store it as a hole, so the test
    // need not write 128 MB.
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
    // The leading line end closes the line of NULs, so that the section's header starts a line of
    // its own.
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "\r\n" + kSectionCp1251 + "StLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\nZone=3\r\n";
    if (!ResetPeakResident() || PeakResidentKilobytes() < 0)
        GTEST_SKIP() << "no peak memory reading here";
    // Taken after the reset, so that earlier peaks of the process cannot hide the growth caused by
    // the load.
    const long before = PeakResidentKilobytes();
    int32_t zone = 0;
    EXPECT_TRUE(Station::LoadStation(path, zone));
    EXPECT_EQ(SunPos::StationLat, 55.75);
    EXPECT_EQ(zone, 3);
    // The limit is 16 MB, an eighth of the file, so a reader that held the whole file or its long
    // first line would exceed it.
    EXPECT_LT(PeakResidentKilobytes() - before, 16 * 1024);
}

}  // namespace
