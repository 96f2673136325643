// SPDX-License-Identifier: GPL-3.0-or-later
// The IERS finals2000A reader and its interpolation, and the precise Sun with the Earth's
// orientation against astropy given the same file (tests/data, made by
// tools/reference/make-eop-table.py), on both sides of the leap second at the end of 2016.
#include "sky/EarthOrientation.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/PreciseSun.h"
#include "tests/SunReferenceTable.h"

namespace {

namespace fs = std::filesystem;
using namespace EarthOrientation;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kArcsec = 3600 * kDeg;
// Against astropy given the same orientation, arcseconds.
constexpr double kSunTolerance = 0.02;

std::string DataPath(const char* name)
{
    const char* source = std::getenv("VARN_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "VARN_SOURCE_DIR is set by ctest";
    return std::string(source ? source : ".") + "/tests/data/" + name;
}

// One row of the reference: an instant, a station, astropy's interpolated orientation and the
// Sun's place with no air.
struct TReference {
    std::string Utc;
    TDateTime Instant = 0;
    double Lat = 0, Lon = 0, Height = 0;  // degrees, degrees, metres
    double Dut1 = 0, Xp = 0, Yp = 0;      // seconds, arcseconds
    double Az = 0, El = 0;                // degrees
};

std::vector<TReference> ReadReference()
{
    std::vector<TReference> rows;
    SunReferenceTable::ForEachCsvRow(
        DataPath("eop-sun-reference.csv"),
        [&](const std::string& line, const std::vector<std::string>& fields) {
            TReference row;
            double* numbers[] = {&row.Lat, &row.Lon, &row.Height, &row.Dut1,
                                 &row.Xp,  &row.Yp,  &row.Az,     &row.El};
            bool parsed = fields.size() == 1 + std::size(numbers) &&
                          SunReferenceTable::ParseInstant(fields[0], row.Instant);
            for (std::size_t i = 0; parsed && i < std::size(numbers); ++i)
                parsed = SunReferenceTable::ParseNumber(fields[i + 1], *numbers[i]);
            EXPECT_TRUE(parsed) << line;
            row.Utc = fields[0];
            if (parsed)
                rows.push_back(row);
        });
    EXPECT_GE(rows.size(), 200u);
    return rows;
}

TDateTime Utc(int year, int month, int day, int hour, int minute, double second)
{
    TDateTime date = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    return date + (hour * 3600 + minute * 60 + second) / 86400;
}

PreciseSun::TObserver Observer(const TReference& row)
{
    return PreciseSun::MakeObserver({row.Lat, row.Lon, row.Height});
}

// Elevation and cross-elevation differences from the reference, arcseconds.
void ExpectNear(double az, double el, const TReference& row, double tolerance)
{
    EXPECT_NEAR(el * kDeg, row.El, tolerance / 3600) << row.Utc << " at " << row.Lat;
    EXPECT_NEAR(std::remainder(az - row.Az / kDeg, 2 * kPi) * std::cos(row.El / kDeg) * kArcsec, 0,
                tolerance)
        << row.Utc << " at " << row.Lat;
}

TEST(EarthOrientationFile, ReadsTheDaysBulletinBWherePresent)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    ASSERT_EQ(table.Days().size(), 31u);
    EXPECT_EQ(table.Days().front().Mjd, 57738);
    EXPECT_EQ(table.Days().back().Mjd, 57768);
    // The first day as the file writes it; the leap second between 31 December and 1 January.
    EXPECT_DOUBLE_EQ(table.Days().front().Dut1, -0.3914918);
    EXPECT_DOUBLE_EQ(table.Days().front().Xp, 0.111724);
    EXPECT_DOUBLE_EQ(table.Days().front().Yp, 0.267275);
    EXPECT_GT(table.Days()[16].Dut1 - table.Days()[15].Dut1, 0.99);
}

// Interpolated as astropy interpolates the same file, the leap second's step at 0h.
TEST(EarthOrientationFile, InterpolatesAsTheReference)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    for (const TReference& row : ReadReference()) {
        const PreciseSun::TEarthOrientation orientation = table.At(row.Instant);
        // astropy's leap-second day lasts 86401 s: its fraction differs by 1e-5 at most.
        EXPECT_NEAR(orientation.Dut1, row.Dut1, 1e-7) << row.Utc;
        EXPECT_NEAR(orientation.Xp * kArcsec, row.Xp, 1e-7) << row.Utc;
        EXPECT_NEAR(orientation.Yp * kArcsec, row.Yp, 1e-7) << row.Utc;
    }
}

TEST(EarthOrientationFile, TheLeapSecondStepsAtMidnight)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    const double before = table.At(Utc(2016, 12, 31, 23, 59, 59.999)).Dut1;
    const double at = table.At(Utc(2017, 1, 1, 0, 0, 0)).Dut1;
    EXPECT_NEAR(before, -0.4087, 0.0005);
    EXPECT_NEAR(at - before, 1.0, 0.0001);  // and no second of the step spread over the day
    EXPECT_NEAR(table.At(Utc(2016, 12, 31, 12, 0, 0)).Dut1 - before, 0.0004, 0.0003);
}

// With the file's values the precise Sun is astropy's, by the chain afresh and by the track.
TEST(EarthOrientationSun, AgreesWithAstropyGivenTheSameOrientation)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    double worst = 0;
    for (const TReference& row : ReadReference()) {
        const PreciseSun::TEarthOrientation orientation = table.At(row.Instant);
        double az, el;
        ASSERT_EQ(PreciseSun::SunAzEl(row.Instant, orientation, Observer(row), az, el),
                  PreciseSun::kStatusOk);
        ExpectNear(az, el, row, kSunTolerance);
        PreciseSun::TSunTrack track({row.Lat, row.Lon, row.Height}, 0);
        double trackAz, trackEl;
        ASSERT_EQ(track.SunAzEl(row.Instant, orientation, trackAz, trackEl), PreciseSun::kStatusOk);
        ExpectNear(trackAz, trackEl, row, kSunTolerance);
        worst = std::max(worst, std::fabs(el * kDeg - row.El) * 3600);
    }
    std::printf("largest elevation difference from astropy: %.4f\"\n", worst);
}

// The pole is not zero in the reference: leaving it out moves the Sun by more than the
// tolerance somewhere, so the agreement above is the pole's, not a coincidence.
TEST(EarthOrientationSun, ThePoleMatters)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    double largest = 0;
    for (const TReference& row : ReadReference()) {
        PreciseSun::TEarthOrientation orientation = table.At(row.Instant);
        orientation.Xp = orientation.Yp = 0;
        double az, el;
        PreciseSun::SunAzEl(row.Instant, orientation, Observer(row), az, el);
        largest = std::max(largest, std::fabs(el * kDeg - row.El) * 3600);
    }
    EXPECT_GT(largest, 5 * kSunTolerance);
}

// A run of one record a second across the leap second, on one track: right on both sides,
// and UT1 advances two seconds over the UTC second that holds the leap second.
TEST(EarthOrientationSun, ARunAcrossTheLeapSecond)
{
    const TTable table = TTable::Read(DataPath("eop-finals2000A.txt"));
    int checked = 0;
    for (const TReference& row : ReadReference()) {
        if (std::fabs(row.Instant - Utc(2017, 1, 1, 0, 0, 0)) > 2.0 / 86400)
            continue;
        PreciseSun::TSunTrack track({row.Lat, row.Lon, row.Height}, 0);
        // The run from a minute before up to the row, then the row itself.
        for (int s = -60; s < 0; ++s) {
            double az, el;
            const TDateTime t = row.Instant + s / 86400.0;
            track.SunAzEl(t, table.At(t), az, el);
        }
        double az, el;
        track.SunAzEl(row.Instant, table.At(row.Instant), az, el);
        ExpectNear(az, el, row, kSunTolerance);
        ++checked;
    }
    EXPECT_GE(checked, 10);
    PreciseSun::TTimeScales before, after;
    const TDateTime t0 = Utc(2016, 12, 31, 23, 59, 59), t1 = Utc(2017, 1, 1, 0, 0, 0);
    PreciseSun::UtcToTimeScales(t0, table.At(t0).Dut1, before);
    PreciseSun::UtcToTimeScales(t1, table.At(t1).Dut1, after);
    const double ut1Seconds = ((after.Ut11 - before.Ut11) + (after.Ut12 - before.Ut12)) * 86400;
    EXPECT_NEAR(ut1Seconds, 2.0, 1e-5);
}

TEST(EarthOrientationFile, AnInstantOutsideNamesTheDate)
{
    const std::string path = DataPath("eop-finals2000A.txt");
    const TTable table = TTable::Read(path);
    EXPECT_NO_THROW(table.At(Utc(2016, 12, 16, 0, 0, 0)));
    EXPECT_NO_THROW(table.At(Utc(2017, 1, 15, 0, 0, 0)));
    const struct {
        TDateTime Instant;
        std::string Text;
    } cases[] = {
        {Utc(2017, 1, 15, 0, 0, 1), "2017-01-15 00:00:01 UTC"},
        {Utc(2016, 12, 15, 23, 59, 59), "2016-12-15 23:59:59 UTC"},
        {Utc(2005, 6, 12, 7, 30, 0), "2005-06-12 07:30:00 UTC"},
    };
    for (const auto& c : cases) {
        try {
            table.At(c.Instant);
            ADD_FAILURE() << c.Text;
        } catch (const EEarthOrientationError& e) {
            EXPECT_EQ(std::string(e.what()),
                      c.Text + " lies outside " + path + "'s days, 2016-12-16 to 2017-01-15");
        }
    }
}

class EarthOrientationErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varn-eop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string Write(const std::string& text)
    {
        const std::string path = (FDir / "finals2000A.daily").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path FDir;
};

// Lines of the format, cut from the fixture, for hand-made files.
std::vector<std::string> FixtureLines()
{
    std::ifstream in(DataPath("eop-finals2000A.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(EarthOrientationErrors, BulletinAWhereBIsMissing)
{
    const std::vector<std::string> lines = FixtureLines();
    ASSERT_EQ(lines.size(), 31u);
    // Bulletin A differs from B on the first line; the predictions' bare date lines end the file.
    std::string first = lines[0];
    first.replace(58, 10, "-0.3900000");
    const std::string text = first + "\r\n" + lines[1] + "\r\n" + lines[29].substr(0, 16) + "\r\n" +
                             lines[30].substr(0, 16) + "\r\n";
    const TTable table = TTable::Read(Write(text));
    ASSERT_EQ(table.Days().size(), 2u);
    EXPECT_DOUBLE_EQ(table.Days()[0].Dut1, -0.3914918);  // B, not A's -0.39
    const TTable aOnly = TTable::Read(Write(lines[29] + "\n" + lines[30] + "\n"));
    EXPECT_DOUBLE_EQ(aOnly.Days()[1].Dut1, 0.5724482);
}

TEST_F(EarthOrientationErrors, NameTheFileAndTheLine)
{
    const std::vector<std::string> lines = FixtureLines();
    ASSERT_EQ(lines.size(), 31u);
    std::string badMjd = lines[1];
    badMjd.replace(7, 8, "5773x.00");
    std::string badPole = lines[1];
    badPole.replace(18, 9, "  0.1x072");
    std::string badB = lines[1];
    badB.replace(154, 11, "    -0.39x2");
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {lines[0] + "\n" + badMjd + "\n",
         ":2: no MJD in columns 8-15 ('5773x.00'): not a finals2000A file"},
        {lines[0] + "\n" + badPole + "\n", ":2: pole x '0.1x072' is not a number"},
        {lines[0] + "\n" + badB + "\n", ":2: UT1-UTC (B) '-0.39x2' is not a number"},
        {lines[0] + "\n" + lines[2] + "\n", ":2: day 2016-12-18 does not follow 2016-12-16"},
        {lines[0] + "\n" + lines[1].substr(0, 16) + "\n" + lines[2] + "\n",
         ":3: a day of values after days without"},
        {lines[0] + "\n" + lines[1].substr(0, 18) + std::string(37, ' ') + lines[1].substr(55) +
             "\n" + lines[2] + "\n",
         ":3: a day of values after days without"},
        {"# not a finals file\n", ":1: no MJD in columns 8-15 ('finals'): not a finals2000A file"},
        {lines[0] + "\n" + std::string(2000, 'x') + "\n",
         ":2: line longer than 1024 bytes: not a finals2000A file"},
        {lines[0] + "\n", ": fewer than two days of Earth orientation"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.Text);
        try {
            TTable::Read(path);
            ADD_FAILURE() << c.Error;
        } catch (const EEarthOrientationError& e) {
            EXPECT_EQ(std::string(e.what()), path + c.Error);
        }
    }
}

}  // namespace
