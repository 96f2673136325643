#include "panel/Station.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"

namespace {

const std::string kSectionCp1251 = "[\xD1\xF2\xE0\xED\xF6\xE8\xFF]\r\n";  // [Станция]

struct TStationValues {
    double Lat, Long, Height;
    int32_t Zone;
};

struct TLoadCase {
    const char* Name;
    std::string Settings;  // file contents; "-" for no file
    bool Loaded;
    TStationValues After;  // starting from {1, 2, 3, 4}
};

class LoadStationTest : public ::testing::TestWithParam<TLoadCase> {
protected:
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() /
        ("varn_station_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         GetParam().Name + ".ini");
    void TearDown() override { std::filesystem::remove(Path); }
};

TEST_P(LoadStationTest, ReadsWhatTheFileHolds)
{
    const TLoadCase& c = GetParam();
    if (c.Settings != "-")
        std::ofstream(Path, std::ios::binary) << c.Settings;
    SunPos::StationLat = 1;
    SunPos::StationLong = 2;
    SunPos::StationHeight = 3;
    int32_t zone = 4;

    EXPECT_EQ(Station::LoadStation(Path.string(), zone), c.Loaded);
    EXPECT_EQ(SunPos::StationLat, c.After.Lat);
    EXPECT_EQ(SunPos::StationLong, c.After.Long);
    EXPECT_EQ(SunPos::StationHeight, c.After.Height);
    EXPECT_EQ(zone, c.After.Zone);
}

const std::string kValid = kSectionCp1251 + "StLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStationTest,
    ::testing::Values(
        TLoadCase{"complete", kValid + "Zone=3\r\n", true, {55.75, 37.62, 150, 3}},
        TLoadCase{"noFile", "-", false, {0, 2, 3, 4}},
        TLoadCase{"emptyFile", "", false, {0, 2, 3, 4}},
        TLoadCase{"otherSection", "[Station]\r\nStLat=55.75\r\n", false, {0, 2, 3, 4}},
        TLoadCase{"commaInLongitude",
                  kSectionCp1251 + "StLat=55.75\r\nStLong=37,62\r\nStHeight=150\r\n",
                  false,
                  {55.75, 37, 3, 4}},
        TLoadCase{"heightMissing",
                  kSectionCp1251 + "StLat=-33.9\r\nStLong=18.4\r\n",
                  false,
                  {-33.9, 18.4, 0, 4}},
        TLoadCase{"trailingLetter", kSectionCp1251 + "StLat=55.75N\r\n", false, {5575, 2, 3, 4}},
        TLoadCase{"noZone", kValid, true, {55.75, 37.62, 150, 3}},
        TLoadCase{"fractionalZone", kValid + "Zone=3.5\r\n", true, {55.75, 37.62, 150, 3}},
        TLoadCase{"negativeZone", kValid + "Zone=-5\r\n", true, {55.75, 37.62, 150, -5}},
        TLoadCase{"hexadecimalZone", kValid + "Zone=0x0A\r\n", true, {55.75, 37.62, 150, 10}},
        TLoadCase{"quotedAndBlanks",
                  kSectionCp1251 + "StLat='55.75'\r\n  stlong =  \"37.62\"  \r\nSTHEIGHT=150\r\n",
                  true,
                  {55.75, 37.62, 150, 3}},
        TLoadCase{"utf8",
                  "[Станция]\nStLat=55.75\nStLong=37.62\nStHeight=150\nZone=2\n",
                  true,
                  {55.75, 37.62, 150, 2}},
        TLoadCase{"lowerCaseSection",
                  "[станция]\nStLat=1e1\nStLong=-.5\nStHeight=0\n",
                  true,
                  {10, -0.5, 0, 3}}),
    [](const ::testing::TestParamInfo<TLoadCase>& info) { return std::string(info.param.Name); });

struct TSummaryCase {
    TStationValues Station;
    const char* Text;
};

class SummaryTest : public ::testing::TestWithParam<TSummaryCase> {};

TEST_P(SummaryTest, FormatsTheHeldValues)
{
    const TStationValues& s = GetParam().Station;
    EXPECT_EQ(Station::Summary(s.Lat, s.Long, s.Height, s.Zone), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryTest,
    ::testing::Values(TSummaryCase{{55.75, 37.62, 150, 3}, "Lt:55.75 Lg: 37.62 H:150 Z: 3"},
                      TSummaryCase{{0, 0, 0, 0}, "Lt: 0.00 Lg:  0.00 H:  0 Z: 0"},
                      TSummaryCase{{-33.9, 18.4, 0, 2}, "Lt:-33.90 Lg: 18.40 H:  0 Z: 2"},
                      TSummaryCase{{0.125, -179.125, 2.5, -5}, "Lt: 0.13 Lg:-179.13 H:  3 Z:-5"},
                      TSummaryCase{{5575, 37, 12345.5, 12}, "Lt:5575.00 Lg: 37.00 H:12346 Z:12"}));

}  // namespace
