// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/CoordFile.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The start time from the file's name

struct TNameCase {
    const char* Name;
    int Year, Month, Day, Hour, Minute;  // Year 0: the name carries no start time
};

void PrintTo(const TNameCase& c, std::ostream* out)
{
    *out << '"' << c.Name << '"';
}

TDateTime Expected(const TNameCase& c)
{
    if (c.Year == 0)
        return 0;
    TDateTime date = 0;
    EXPECT_TRUE(TryEncodeDate(c.Year, c.Month, c.Day, date));
    return date + (c.Hour * 60 + c.Minute) / 1440.0;
}

class StartTimeFromNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(StartTimeFromNameTest, ReadsTheName)
{
    const TNameCase& c = GetParam();
    EXPECT_DOUBLE_EQ(CoordFile::StartTimeFromName(c.Name), Expected(c)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, StartTimeFromNameTest,
    ::testing::Values(
        // Digits form: character 9 and everything after character 13 are not read.
        TNameCase{"20050612-1030.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"20050612_1030-x.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"20050612-1030 second try.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"20050612-103.CRD", 2005, 6, 12, 10, 3},   // the minute is what is there
        TNameCase{"20050612- 930.CRD", 2005, 6, 12, 9, 30},  // leading blanks are allowed
        TNameCase{"20050612.CRD", 0, 0, 0, 0, 0},            // no "-"
        TNameCase{"20051301-1030.CRD", 0, 0, 0, 0, 0},       // month 13
        TNameCase{"20050612-2460.CRD", 0, 0, 0, 0, 0},       // hour 24
        TNameCase{"20050612-1060.CRD", 0, 0, 0, 0, 0},       // minute 60
        TNameCase{"2005061a-1030.CRD", 0, 0, 0, 0, 0},
        // Dotted form: fields of any length.
        TNameCase{"12.6.2005-10.30.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"1.1.2006-0.5.crd", 2006, 1, 1, 0, 5},
        TNameCase{"012.06.02005-010.030.CR1", 2005, 6, 12, 10, 30},
        TNameCase{"12.6.2005-10.30", 0, 0, 0, 0, 0},     // ".30" is taken as the extension
        TNameCase{"20050612-10.30.CRD", 0, 0, 0, 0, 0},  // the first "." after the "-"
        // Its only "." after the "-" makes it dotted, which fails, though its digits would do.
        TNameCase{"20050612-1030.x.CRD", 0, 0, 0, 0, 0},
        TNameCase{"12.6.2005-1030.CRD", 0, 0, 0, 0, 0},    // no "." in the time
        TNameCase{".6.2005-10.30.CRD", 0, 0, 0, 0, 0},     // empty day
        TNameCase{"12.2005-10.30.CRD", 0, 0, 0, 0, 0},     // one "." in the date
        TNameCase{"12.6.2005-10.-30.CRD", 0, 0, 0, 0, 0},  // negative minute
        // The Gregorian calendar.
        TNameCase{"31.2.2005-10.30.CRD", 0, 0, 0, 0, 0},
        TNameCase{"29.2.2004-23.59.CRD", 2004, 2, 29, 23, 59},
        TNameCase{"29.2.2000-0.0.CRD", 2000, 2, 29, 0, 0},
        TNameCase{"29.2.1900-0.0.CRD", 0, 0, 0, 0, 0},
        TNameCase{"31.12.9999-0.0.CRD", 9999, 12, 31, 0, 0},
        TNameCase{"1.1.10000-0.0.CRD", 0, 0, 0, 0, 0}, TNameCase{"1.1.0-0.0.CRD", 0, 0, 0, 0, 0},
        // Before 1899-12-30 the start is below 0; at 1899-12-30 00:00 it is 0, no start.
        TNameCase{"1.1.1899-10.30.CRD", 1899, 1, 1, 10, 30},
        TNameCase{"30.12.1899-0.0.CRD", 0, 0, 0, 0, 0},
        // Directories do not count, whatever they hold.
        TNameCase{"C:\\data\\20050612-1030.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"C:\\runs.2005\\20050612-1030.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"/home/station/runs.2005/20050612-1030.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"/home/station/12.6.2005-10.30.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"/data/run-1/20050612.CRD", 0, 0, 0, 0, 0},
        // Hexadecimal fields.
        TNameCase{"$7D50612-1030.CRD", 2005, 6, 12, 10, 30},
        TNameCase{"0xC.x6.$7D5-$A.0x1E.CRD", 2005, 6, 12, 10, 30},
        // Fields above 65535 fail, also where their low 16 bits would make a valid date.
        TNameCase{"12.6.67541-10.30.CRD", 0, 0, 0, 0, 0},    // 67541 = 65536 + 2005
        TNameCase{"12.6.2005-65546.30.CRD", 0, 0, 0, 0, 0},  // 65546 = 65536 + 10
        TNameCase{"12.6.$107D5-10.30.CRD", 0, 0, 0, 0, 0}, TNameCase{"", 0, 0, 0, 0, 0},
        TNameCase{"-.CRD", 0, 0, 0, 0, 0}));

// ---------------------------------------------------------------------------------------------
// The tracks

constexpr double kDeg = 180.0 / std::numbers::pi;

class ReadTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varn-coordfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }
    std::string Write(const std::string& bytes)
    {
        const std::string path = (FDir / "20050612-1030.CRD").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void SetStation(double lat, double lon, double height) { FStation = {lat, lon, height}; }
    std::vector<CoordFile::TTrackPoint> Read(const std::string& path, TDateTime start, int zone)
    {
        std::vector<CoordFile::TTrackPoint> points;
        const std::size_t records = CoordFile::ReadTrack(
            path, FStation, start, zone,
            [&](const CoordFile::TTrackPoint& point) { points.push_back(point); });
        EXPECT_EQ(records, points.size());
        return points;
    }

    SunPos::TStation FStation{0, 0, 0};
    fs::path FDir;
};

TEST_F(ReadTrackTest, AntennaPointsInDegreesWithTheSouthernRule)
{
    const std::string path = Write("5 0 4.71238898038469 0.9\r\n"
                                   "2 0 1.5707963267948966 0\r\n"
                                   "9 7 3.1 -0.1\r\n");
    struct TLatitudeCase {
        double Lat;
        double FirstAz;  // 3pi/2 as plotted
    };
    for (const TLatitudeCase station :
         {TLatitudeCase{55.75, 270}, TLatitudeCase{0, 270}, TLatitudeCase{-33.92, -90}}) {
        SCOPED_TRACE("latitude " + std::to_string(station.Lat));
        SetStation(station.Lat, 18.4, 10);
        const auto points = Read(path, 0, 3);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0].Seconds, 5);  // file order
        EXPECT_EQ(points[1].Seconds, 2);
        EXPECT_EQ(points[2].Seconds, 9);
        EXPECT_NEAR(points[0].AntennaAz, station.FirstAz, 1e-12);
        EXPECT_NEAR(points[0].AntennaEl, 0.9 * kDeg, 1e-12);
        EXPECT_NEAR(points[1].AntennaAz, 90, 1e-12);
        EXPECT_NEAR(points[1].AntennaEl, 0, 1e-12);
        EXPECT_NEAR(points[2].AntennaAz, 177.6169164, 1e-6);
        EXPECT_NEAR(points[2].AntennaEl, -5.7295780, 1e-6);
    }
}

// The southern rule's edge: an azimuth of exactly 180 degrees stays 180, the next one above it
// is plotted minus 360, in the file as in the rule itself; a northern station keeps both.
TEST_F(ReadTrackTest, SouthernRuleAtExactly180DegreesAndJustAbove)
{
    const double half = std::numbers::pi;  // 180 degrees exactly, after the conversion
    const double above = std::nextafter(half, 4.0);
    ASSERT_EQ(half * AngleUnits::kDegreesPerRadian, 180.0);
    const double aboveDegrees = above * AngleUnits::kDegreesPerRadian;
    ASSERT_GT(aboveDegrees, 180.0);
    struct TCase {
        double Azimuth;  // radians
        bool Southern;
        double Plotted;  // degrees
    };
    for (const TCase& c :
         {TCase{half, true, 180.0}, TCase{above, true, aboveDegrees - 360.0},
          TCase{half, false, 180.0}, TCase{above, false, aboveDegrees}, TCase{-half, true, -180.0}})
        EXPECT_EQ(CoordFile::PlotAzimuth(c.Azimuth, c.Southern), c.Plotted)
            << c.Azimuth << (c.Southern ? " south" : " north");

    const std::string path = Write("0 0 3.141592653589793 0\r\n1 0 3.1415926535897936 0\r\n");
    SetStation(-33.92, 18.4, 10);
    const auto points = Read(path, 0, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].AntennaAz, 180.0);
    EXPECT_EQ(points[1].AntennaAz, aboveDegrees - 360.0);
}

TEST_F(ReadTrackTest, SunAtTheRecordsInstantInUniversalTime)
{
    SetStation(55.75, 37.62, 150);
    const TDateTime start = CoordFile::StartTimeFromName("C:\\data\\20050612-1030.CRD");
    // 10:30 local in zone 3: t = 3600 s is 08:30 UT, t = 18000 s is 12:30 UT (afternoon, the
    // Sun in the south-west, above 180 and left so in the north).
    const auto points = Read(Write("3600 0 3.1 0.9\r\n18000 0 3.9 0.8\r\n"), start, 3);
    ASSERT_EQ(points.size(), 2u);

    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2005, 6, 12, day));
    const double hoursUt[] = {8.5, 12.5};
    for (int i = 0; i < 2; ++i) {
        double azimuth = 0, elevation = 0;
        SunPos::SunAzEl(FStation, day + hoursUt[i] / 24.0, azimuth, elevation);
        ASSERT_TRUE(points[i].HasSun);
        // One bit of the instant is a fraction of a microsecond: far below these tolerances,
        // far above them any other minute.
        EXPECT_NEAR(points[i].SunAz, azimuth * kDeg, 1e-7) << hoursUt[i];
        EXPECT_NEAR(points[i].SunEl, elevation * kDeg, 1e-7) << hoursUt[i];
    }
    EXPECT_NEAR(points[0].AntennaAz, 177.6169164, 1e-6);
    EXPECT_NEAR(points[0].AntennaEl, 51.5662016, 1e-6);
    EXPECT_GT(points[1].SunAz, 180.0);  // a northern station keeps azimuths above 180
}

TEST_F(ReadTrackTest, SouthernStationSunAboveHalfCircleIsPlottedMinus360)
{
    SetStation(-33.92, 18.42, 10);
    const int zone = 2;
    TDateTime start = 0;
    ASSERT_TRUE(TryEncodeDate(2005, 6, 12, start));
    start += 7.0 / 24.0;  // 07:00 local: the records cover the morning and the afternoon
    std::string bytes;
    for (int hour = 0; hour <= 11; ++hour)
        bytes += std::to_string(hour * 3600) + " 0 0 0\r\n";
    const auto points = Read(Write(bytes), start, zone);
    ASSERT_EQ(points.size(), 12u);

    int east = 0, west = 0;
    for (const auto& point : points) {
        double azimuth = 0, elevation = 0;
        SunPos::SunAzEl(FStation, start + point.Seconds / 86400.0 - zone / 24.0, azimuth,
                        elevation);
        const double degrees = azimuth * kDeg;
        (degrees > 180 ? west : east) += 1;
        ASSERT_TRUE(point.HasSun);
        EXPECT_NEAR(point.SunAz, degrees > 180 ? degrees - 360 : degrees, 1e-9) << point.Seconds;
        EXPECT_NEAR(point.SunEl, elevation * kDeg, 1e-9) << point.Seconds;
    }
    // Both halves of the circle occur, so both branches of the rule were taken.
    EXPECT_GT(east, 0);
    EXPECT_GT(west, 0);
}

TEST_F(ReadTrackTest, NoSunPointsWithoutAStartTime)
{
    SetStation(55.75, 37.62, 150);
    const std::string path = Write("0 0 1 1\r\n60 0 1 1\r\n");
    TDateTime before1899 = 0;
    ASSERT_TRUE(TryEncodeDate(1899, 1, 1, before1899));
    for (const TDateTime start : {0.0, before1899 + 0.4375}) {
        const auto points = Read(path, start, 3);
        ASSERT_EQ(points.size(), 2u);
        for (const auto& point : points) {
            EXPECT_FALSE(point.HasSun) << start;
            EXPECT_EQ(point.SunAz, 0);
            EXPECT_EQ(point.SunEl, 0);
        }
    }
}

TEST_F(ReadTrackTest, RecordsBeforeABadNumberAreHandedOver)
{
    SetStation(55.75, 37.62, 150);
    const std::string path = Write("0 0 1 1\r\n1 0 1 1\r\n2 bad 1 1\r\n3 0 1 1\r\n");
    std::vector<double> seconds;
    try {
        CoordFile::ReadTrack(
            path, FStation, 38515.4375, 3,
            [&](const CoordFile::TTrackPoint& point) { seconds.push_back(point.Seconds); });
        FAIL() << "a bad number must end the reading";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "Invalid numeric input");
    }
    EXPECT_EQ(seconds, (std::vector<double>{0, 1}));
}

TEST_F(ReadTrackTest, OpenFailureHandsOverNothing)
{
    int calls = 0;
    try {
        CoordFile::ReadTrack((FDir / "missing.CRD").string(), FStation, 0, 0,
                             [&](const CoordFile::TTrackPoint&) { ++calls; });
        FAIL() << "a missing file must raise";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), EInOutError::kFileNotFound);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Read(Write(""), 38515.4375, 3).size(), 0u);  // empty: no record, no error
}

// ---------------------------------------------------------------------------------------------
// Pieces: a file cut at line ends and parsed piece by piece reads as one reader from the start

struct TReadOut {
    std::vector<std::array<double, 4>> Records;
    bool Failed = false;
};

// The records of `text` read by one reader from its start.
TReadOut ReadWhole(const std::string& text)
{
    TReadOut out;
    TTextFile file(text.data(), text.size());
    CoordFile::TCoordRecord r;
    try {
        while (CoordFile::ReadRecord(file, r))
            out.Records.push_back({r.Seconds, r.Unused, r.Azimuth, r.Elevation});
    } catch (const EInOutError&) {
        out.Failed = true;
    }
    return out;
}

// The records of `text` cut after the line ends whose bits are set in `cuts`, piece by piece.
TReadOut ReadInPieces(const std::string& text, const std::vector<std::size_t>& lineEnds,
                      unsigned cuts)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < lineEnds.size(); ++i)
        if (cuts & (1u << i))
            starts.push_back(lineEnds[i]);
    starts.push_back(text.size());
    TReadOut out;
    CoordFile::TOpenRecord open;
    for (std::size_t piece = 0; piece + 1 < starts.size(); ++piece) {
        std::vector<CoordFile::TCoordRecord> records;
        try {
            CoordFile::ReadPieceRecords(text.data() + starts[piece],
                                        starts[piece + 1] - starts[piece],
                                        piece + 2 == starts.size(), open, records);
        } catch (const EInOutError&) {
            out.Failed = true;
        }
        for (const CoordFile::TCoordRecord& r : records)
            out.Records.push_back({r.Seconds, r.Unused, r.Azimuth, r.Elevation});
        if (out.Failed)
            break;
    }
    return out;
}

class PieceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PieceTest, AnyCutAtLineEndsReadsAsOneReader)
{
    const std::string text = GetParam();
    // Where ReadPiece may cut: after a CR, and after the LF that follows it.
    std::vector<std::size_t> lineEnds;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r')
            lineEnds.push_back(i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
    ASSERT_LE(lineEnds.size(), 12u);
    const TReadOut whole = ReadWhole(text);
    for (unsigned cuts = 0; cuts < (1u << lineEnds.size()); ++cuts) {
        const TReadOut pieces = ReadInPieces(text, lineEnds, cuts);
        EXPECT_EQ(pieces.Records, whole.Records) << "cuts " << cuts;
        EXPECT_EQ(pieces.Failed, whole.Failed) << "cuts " << cuts;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PieceTest,
    ::testing::Values(
        "1 0 2 3\r\n4 0 5 6\r\n7 0 8 9\r\n",
        "1 2 3\r\n4 5 6\r\n7 8 9\r\n10 11 12\r\n",  // a record runs on over lines
        "1\r\n2\r\n3\r\n4 9 9\r\n5 6 7 8\r\n",      // and over pieces
        "1 2 3 4\r\n\r\n5 6 7 8\r\n\r\n",           // a blank line starts a record
        "1 2 3 4\r\n  ",                            // trailing blanks: a record of zeros
        "1 2 3 4\r5 6 7 8\r9",                      // lone CRs; missing numbers read 0
        "1 2 3 4\n5 6 7 8\n",                       // a lone LF ends no line
        "1 2 3 4\r\r\n5 6 7 8\r\n",                 // CR CR LF
        "1 2 3 4 5 6\r\n7 8 9 10 11\r\n",           // the rest of a line is skipped
        "1\r\n"
        "1111111111111111111111111111111111111111111111111111111111111111"
        "2222222222222222222222222222222222222222222222222222222222222222"
        "33\r\n4 5 6 7\r\n",                             // a run longer than 64 is cut into numbers
        "1 2 3 4\r\n5 6 7 8\r\n9 x 1 1\r\n1 2 3 4\r\n",  // a bad number in a late piece
        "1 2\r\n3 x\r\n5 6 7 8\r\n",                     // in a record that runs on
        "1 2 3 4\r\n5 6 7 8 x\r\n9 9 9 9\r\n"));         // after the fourth: not read

TEST(ReadPieceTest, CutsAfterTheFirstLineEndPastItsSizeAndAtCharacter26)
{
    const fs::path dir = fs::temp_directory_path() / ("varn-piece-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string line = "12345 0 2.5 0.5\r\n";  // 17 characters
    std::string text;
    while (text.size() < 2 * CoordFile::kPieceBytes + 100)
        text += line;
    const std::size_t end = text.size();
    text += std::string(1, char(26)) + "garbage\r\n";
    const std::string path = (dir / "f.CRD").string();
    std::ofstream(path, std::ios::binary) << text;

    TTextFile file(path);
    std::vector<char> bytes;
    std::vector<std::size_t> sizes;
    std::string joined;
    for (bool last = false; !last;) {
        std::exception_ptr error;
        CoordFile::ReadPiece(file, bytes, last, error);
        EXPECT_FALSE(error);
        sizes.push_back(bytes.size());
        joined.append(bytes.begin(), bytes.end());
        if (!last) {
            ASSERT_GE(bytes.size(), CoordFile::kPieceBytes);
            EXPECT_LE(bytes.size(), CoordFile::kPieceBytes + line.size() + 1);
            EXPECT_EQ(std::string(bytes.end() - 2, bytes.end()), "\r\n");
        }
    }
    EXPECT_EQ(sizes.size(), 3u);
    EXPECT_EQ(joined, text.substr(0, end));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
