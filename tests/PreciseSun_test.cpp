// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the precise Sun against an independent computation (astropy, tests/data), its time
// scales against ERFA's leap-second table, and the interpolating track against the chain
// evaluated afresh for every record, over a day and across a leap second.
#include "sky/PreciseSun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "tests/SunReferenceTable.h"

namespace {

using namespace PreciseSun;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kArcSec = 3600.0 * kDeg;
constexpr double kSecondsPerDay = 86400.0;
// Against the table, arcseconds. An arcsecond is asked; both sides build on ERFA's models and
// differ by about 0.01" (astropy's get_sun leaves out the Sun's motion during the light time),
// so a tighter bound also catches a fault in the diurnal aberration (0.3") or the parallax.
constexpr double kTableTolerance = 0.05;
// The track against the chain afresh, arcseconds.
constexpr double kInterpolationBound = 0.05;

using SunPos::TStation;

// The station in degrees, degrees, metres.
TStation Station(double latDeg, double lonDeg, double height)
{
    return {latDeg, lonDeg, height};
}

TDateTime Instant(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, second, ms, time));
    return date + time;
}

// The differences between two places, arcseconds: in elevation, and in azimuth (wrapped)
// times the cosine of the elevation.
struct TDifference {
    double FElevation = 0, FCrossElevation = 0;
};

TDifference Difference(double az, double el, double refAz, double refEl)
{
    return {std::fabs(el - refEl) * kArcSec,
            std::fabs(std::remainder(az - refAz, 2 * kPi)) * std::cos(refEl) * kArcSec};
}

struct TWorst {
    TDifference FDifference;
    std::string FElevationAt, FCrossElevationAt;
    void Add(const TDifference& d, const std::string& at)
    {
        if (d.FElevation > FDifference.FElevation) {
            FDifference.FElevation = d.FElevation;
            FElevationAt = at;
        }
        if (d.FCrossElevation > FDifference.FCrossElevation) {
            FDifference.FCrossElevation = d.FCrossElevation;
            FCrossElevationAt = at;
        }
    }
};

// Parts of the reference table, each to be present and to agree.
struct TTablePart {
    const char* FName;
    std::function<bool(const SunReferenceTable::TRow&)> FTakes;
    std::size_t FLeastRows;
};

bool OnLeapSecondDay(const SunReferenceTable::TRow& row)
{
    return row.FUtc.starts_with("1972-06-30") || row.FUtc.starts_with("1972-07-01") ||
           row.FUtc.starts_with("2016-12-31") || row.FUtc.starts_with("2017-01-01");
}

TEST(PreciseSunTest, AgreesWithAstropy)
{
    const std::vector<SunReferenceTable::TRow> rows = SunReferenceTable::Read();
    const TTablePart parts[] = {
        {"all rows, 1960 to 2050", [](const auto&) { return true; }, 500},
        {"southern stations", [](const auto& row) { return row.FLat < -30; }, 100},
        {"polar stations", [](const auto& row) { return std::fabs(row.FLat) >= 89; }, 8},
        {"high stations", [](const auto& row) { return row.FHeight >= 4500; }, 50},
        {"leap-second days", OnLeapSecondDay, 4},
    };
    for (const TTablePart& part : parts) {
        std::size_t count = 0;
        TWorst worst;
        for (const SunReferenceTable::TRow& row : rows) {
            if (!part.FTakes(row))
                continue;
            ++count;
            double az = -1, el = -1;
            const int status =
                SunAzEl(row.FInstant, row.Dut1,
                        MakeObserver(Station(row.FLat, row.FLon, row.FHeight)), az, el);
            // ERFA's table is trusted until five years after its release (2021).
            EXPECT_EQ(status, row.FUtc < "2027" ? kStatusOk : kStatusDubiousYear) << row.FUtc;
            const TDifference d = Difference(az, el, row.FAz / kDeg, row.FEl / kDeg);
            EXPECT_LT(d.FElevation, kTableTolerance)
                << row.FUtc << " at " << row.FLat << ", " << row.FLon;
            EXPECT_LT(d.FCrossElevation, kTableTolerance)
                << row.FUtc << " at " << row.FLat << ", " << row.FLon;
            worst.Add(d, row.FUtc);
        }
        EXPECT_GE(count, part.FLeastRows) << part.FName;
        std::printf("%s (%zu): largest difference in elevation %.4f\" (%s), in azimuth x "
                    "cos(elevation) %.4f\" (%s)\n",
                    part.FName, count, worst.FDifference.FElevation, worst.FElevationAt.c_str(),
                    worst.FDifference.FCrossElevation, worst.FCrossElevationAt.c_str());
    }
}

TEST(PreciseSunTest, TakesTimeScalesFromTheLeapSecondTable)
{
    // TT-UTC = 32.184 s + TAI-UTC; before 1972 TAI-UTC drifts by ERFA's rates.
    struct TCase {
        TDateTime FUtc;
        double FTtMinusUtc;  // seconds
    };
    const TCase cases[] = {
        {Instant(1965, 1, 1, 0, 0, 0), 32.184 + 3.5401300},
        {Instant(1972, 1, 1, 0, 0, 0), 32.184 + 10},
        {Instant(2016, 12, 31, 23, 59, 59, 500), 32.184 + 36},
        {Instant(2017, 1, 1, 0, 0, 0, 500), 32.184 + 37},
        {Instant(2024, 6, 1, 12, 0, 0), 32.184 + 37},
    };
    for (const TCase& c : cases) {
        TTimeScales scales;
        ASSERT_EQ(UtcToTimeScales(c.FUtc, 0.25, scales), kStatusOk) << c.FUtc;
        // Julian dates less TDateTime's epoch, JD 2415018.5, kept apart from the fraction.
        const double tt = ((scales.Tt1 - 2415018.5) - c.FUtc) + scales.Tt2;
        const double ut1 = ((scales.Ut11 - 2415018.5) - c.FUtc) + scales.Ut12;
        EXPECT_NEAR(tt * kSecondsPerDay, c.FTtMinusUtc, 1e-5) << c.FUtc;
        EXPECT_NEAR(ut1 * kSecondsPerDay, 0.25, 1e-5) << c.FUtc;
    }
}

TEST(PreciseSunTest, FlagsYearsOutsideTheTableAndRefusesNonDates)
{
    TTimeScales scales;
    EXPECT_EQ(UtcToTimeScales(Instant(1959, 12, 31, 12, 0, 0), 0, scales), kStatusDubiousYear);
    EXPECT_EQ(UtcToTimeScales(Instant(1960, 1, 1, 12, 0, 0), 0, scales), kStatusOk);
    EXPECT_EQ(UtcToTimeScales(Instant(2040, 1, 1, 12, 0, 0), 0, scales), kStatusDubiousYear);

    const TObserver observer = MakeObserver(Station(55.75, 37.62, 150));
    TSunTrack track(observer.Station, 0);
    for (const double utc : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -1e6, 3e6, 1e300}) {
        double az = 7, el = 7;
        EXPECT_EQ(SunAzEl(utc, 0, observer, az, el), kStatusBadDate) << utc;
        EXPECT_EQ(track.SunAzEl(utc, az, el), kStatusBadDate) << utc;
        EXPECT_EQ(az, 7);
        EXPECT_EQ(el, 7);
    }
    // A dubious year still gives the Sun.
    double az = 7, el = 7;
    EXPECT_EQ(track.SunAzEl(Instant(2040, 6, 21, 9, 0, 0), az, el), kStatusDubiousYear);
    EXPECT_GT(el, 0.5);
}

// Runs records `step` seconds apart from `first` for `count` records through a track and
// through the chain afresh; returns the worst differences.
TDifference TrackAgainstAfresh(const TStation& station, double dut1, TDateTime first, double step,
                               int count)
{
    const TObserver observer = MakeObserver(station);
    TSunTrack track(station, dut1);
    TWorst worst;
    for (int i = 0; i < count; ++i) {
        const TDateTime utc = first + i * step / kSecondsPerDay;
        double az, el, refAz, refEl;
        EXPECT_EQ(track.SunAzEl(utc, az, el), kStatusOk);
        EXPECT_EQ(SunAzEl(utc, dut1, observer, refAz, refEl), kStatusOk);
        worst.Add(Difference(az, el, refAz, refEl), std::to_string(i));
    }
    return worst.FDifference;
}

TEST(PreciseSunTest, TrackStaysWithinTheBoundOverADay)
{
    // A day at one-second steps, the Sun passing 1.4 degrees from the zenith at noon.
    const TDifference d = TrackAgainstAfresh(Station(21.0, -157.9, 20), -0.3,
                                             Instant(2005, 6, 21, 0, 0, 0), 1.0, 86401);
    EXPECT_LT(d.FElevation, kInterpolationBound);
    EXPECT_LT(d.FCrossElevation, kInterpolationBound);
    std::printf("a day at 1 s: track minus afresh at most %.2e\" in elevation, %.2e\" in azimuth x "
                "cos(elevation)\n",
                d.FElevation, d.FCrossElevation);
}

TEST(PreciseSunTest, TrackStaysWithinTheBoundAcrossALeapSecond)
{
    // 2016-12-31 23:59 to 2017-01-01 00:01 UTC at a station where the Sun is up.
    const TStation station = Station(-33.93, 151.17, 5);
    const TDifference d =
        TrackAgainstAfresh(station, 0.4, Instant(2016, 12, 31, 23, 59, 0), 0.1, 1201);
    EXPECT_LT(d.FElevation, kInterpolationBound);
    EXPECT_LT(d.FCrossElevation, kInterpolationBound);

    // TT takes the inserted second: a second of the file's clock is two of TT there.
    TTimeScales before, after;
    ASSERT_EQ(UtcToTimeScales(Instant(2016, 12, 31, 23, 59, 59, 500), 0.4, before), kStatusOk);
    ASSERT_EQ(UtcToTimeScales(Instant(2017, 1, 1, 0, 0, 0, 500), 0.4, after), kStatusOk);
    EXPECT_NEAR(((after.Tt1 - before.Tt1) + (after.Tt2 - before.Tt2)) * kSecondsPerDay, 2.0, 1e-5);
    std::printf("across the leap second at 0.1 s: track minus afresh at most %.2e\" in "
                "elevation, %.2e\" in azimuth x cos(elevation)\n",
                d.FElevation, d.FCrossElevation);
}

TEST(PreciseSunTest, TrackServesRecordsInAnyOrder)
{
    // Back and forth over two years: each record as the chain gives it afresh.
    const TStation station = Station(-77.85, 166.67, 20);
    const TObserver observer = MakeObserver(station);
    TSunTrack track(station, 0.1);
    const TDateTime first = Instant(2010, 1, 1, 0, 0, 0);
    TWorst worst;
    for (int i = 0; i < 400; ++i) {
        const TDateTime utc = first + std::fmod(i * 7919.37, 730.0);
        double az, el, refAz, refEl;
        ASSERT_EQ(track.SunAzEl(utc, az, el), kStatusOk);
        ASSERT_EQ(SunAzEl(utc, 0.1, observer, refAz, refEl), kStatusOk);
        worst.Add(Difference(az, el, refAz, refEl), std::to_string(utc));
    }
    EXPECT_LT(worst.FDifference.FElevation, kInterpolationBound) << worst.FElevationAt;
    EXPECT_LT(worst.FDifference.FCrossElevation, kInterpolationBound) << worst.FCrossElevationAt;
}

}  // namespace
