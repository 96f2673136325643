// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the precise Sun against an independent computation (astropy, tests/data), its time
// scales against ERFA's leap-second table, the interpolating track against the chain
// evaluated afresh for every record, over a day and across a leap second, and the track's
// kept quantities (the day's time scales, the station's place) against ERFA's routines called
// for every record, bit for bit.
#include "sky/PreciseSun.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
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

// The chain as ERFA's routines give it for one record, nothing kept from the one before:
// UtcToTimeScales, the track's interpolated geocentric place (`places`, used for nothing else),
// the station's place by eraPvtob and the pole's parameters by eraApio.
int ErfaChainAzEl(TSunTrack& places, const TObserver& observer, TDateTime utc,
                  const TEarthOrientation& orientation, double& azimuth, double& elevation)
{
    TTimeScales scales;
    const int status = UtcToTimeScales(utc, orientation.Dut1, scales);
    if (status < 0)
        return status;
    double sun[3];
    places.InterpolatedSun(scales.Tt1, scales.Tt2, sun);
    const double xp = orientation.Xp, yp = orientation.Yp;
    const bool pole = xp != 0 || yp != 0;
    const double sp = pole ? eraSp00(scales.Tt1, scales.Tt2) : 0;
    const double longitude = observer.Longitude, latitude = observer.Latitude;
    eraASTROM astrom;
    eraApio(sp, 0, longitude, latitude, observer.Station.Height, xp, yp, 0, 0, &astrom);
    const double theta = eraEra00(scales.Ut11, scales.Ut12);
    double pv[2][3];
    eraPvtob(longitude, latitude, observer.Station.Height, xp, yp, sp, theta, pv);
    double topocentric[3];
    for (int i = 0; i < 3; ++i)
        topocentric[i] = sun[i] - pv[0][i] / ERFA_DAU;
    double ri, di;
    eraC2s(topocentric, &ri, &di);
    eraAper(theta, &astrom);
    double aob, zob, hob, dob, rob;
    eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
    azimuth = aob;
    elevation = ERFA_DPI / 2 - zob;
    return status;
}

bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Instants for the comparison with ERFA's chain: each case draws FCount of them (fewer where
// every record takes new grid points of the track).
struct TInstantCase {
    const char* FName;
    std::function<TDateTime(std::mt19937_64&, int)> FInstant;  // (random, index)
    int FCount;
    bool FPole = false;  // with the Earth's orientation
};

TEST(PreciseSunTest, TrackKeepsTheBitsOfErfasChainForEveryRecord)
{
    constexpr int kNear = 3000, kFar = 300;
    const TDateTime leapMidnight = Instant(2017, 1, 1, 0, 0, 0);
    const TDateTime leap1972 = Instant(1972, 7, 1, 0, 0, 0);
    const auto uniform = [](std::mt19937_64& random, double first, double last) {
        return std::uniform_real_distribution<double>(first, last)(random);
    };
    const TInstantCase cases[] = {
        {"any instant 1960 to 2030",
         [&](auto& random, int) { return uniform(random, Instant(1960, 1, 1, 0, 0, 0), 47482.0); },
         kFar},
        {"either side of the leap second 2016-12-31 23:59:59 in 1 ms steps",
         [&](auto&, int i) { return leapMidnight + (i % 4000 - 2000) * 1e-3 / kSecondsPerDay; },
         kNear},
        {"either side of the leap second 2016-12-31, at random and back in time",
         [&](auto& random, int) { return leapMidnight + uniform(random, -3, 3) / kSecondsPerDay; },
         kNear},
        {"either side of the leap second 1972-06-30 and the drifting UTC before it",
         [&](auto& random, int i) {
             return (i < kNear / 2 ? leap1972 : Instant(1968, 2, 1, 0, 0, 0)) +
                    uniform(random, -1.5, 1.5) / kSecondsPerDay;
         },
         kNear},
        {"jumps back and forth between days a year apart",
         [&](auto& random, int i) {
             return Instant(2005 + i % 3, 6, 21, 0, 0, 0) + uniform(random, -0.01, 1.01);
         },
         kFar},
        {"the first and the last instants of days",
         [&](auto& random, int i) {
             const double day = std::floor(uniform(random, 20000, 50000));
             const double ends[] = {day, std::nextafter(day + 1, day), day + 1 - 1e-9 * (i % 100),
                                    day + 1e-12 * (i % 100)};
             return ends[i % 4];
         },
         kFar},
        {"dubious years: before 1960 (before 1899 too) and after 2026",
         [&](auto& random, int i) {
             return i % 2 ? uniform(random, -5000, 21915) : uniform(random, 46000, 73000);
         },
         kFar},
        {"with the pole and UT1-UTC of the Earth's orientation, 1960 to 2030",
         [&](auto& random, int) { return uniform(random, 21916, 47482); }, kFar, true},
        {"with the pole across the leap second 2016-12-31",
         [&](auto& random, int) { return leapMidnight + uniform(random, -2, 2) / kSecondsPerDay; },
         kNear, true},
    };
    const TStation stations[] = {Station(55.75, 37.62, 150), Station(-33.93, 151.17, 5),
                                 Station(89.9, -120.0, 2800)};
    std::mt19937_64 random(25);
    std::normal_distribution<double> arcseconds(0, 0.3);
    std::uniform_real_distribution<double> dut1(-0.9, 0.9);
    for (const TStation& station : stations) {
        const TObserver observer = MakeObserver(station);
        const double trackDut1 = dut1(random);
        TSunTrack track(station, trackDut1), places(station, 0);
        for (const TInstantCase& c : cases) {
            int compared = 0, withSun = 0;
            for (int i = 0; i < c.FCount; ++i) {
                const TDateTime utc = c.FInstant(random, i);
                TEarthOrientation orientation{trackDut1, 0, 0};
                if (c.FPole)
                    orientation = {dut1(random), arcseconds(random) * ERFA_DAS2R,
                                   arcseconds(random) * ERFA_DAS2R};
                const std::string at =
                    std::string(c.FName) + ": " + std::to_string(i) + ", " + std::to_string(utc);

                TTimeScales kept, plain;
                const int keptStatus = track.TimeScales(utc, orientation.Dut1, kept);
                ASSERT_EQ(keptStatus, UtcToTimeScales(utc, orientation.Dut1, plain)) << at;
                if (keptStatus >= 0) {
                    ASSERT_TRUE(SameBits(kept.Tt1, plain.Tt1) && SameBits(kept.Tt2, plain.Tt2))
                        << at;
                    ASSERT_TRUE(SameBits(kept.Ut11, plain.Ut11) && SameBits(kept.Ut12, plain.Ut12))
                        << at;
                }

                double az = 7, el = 7, refAz = 7, refEl = 7;
                const int status =
                    c.FPole ? track.SunAzEl(utc, orientation, az, el) : track.SunAzEl(utc, az, el);
                ASSERT_EQ(status, ErfaChainAzEl(places, observer, utc, orientation, refAz, refEl))
                    << at;
                ASSERT_TRUE(SameBits(az, refAz) && SameBits(el, refEl))
                    << at << ": " << az << " " << refAz << ", " << el << " " << refEl;
                ++compared;
                withSun += status >= 0;
            }
            EXPECT_EQ(compared, c.FCount) << c.FName;
            EXPECT_GT(withSun, c.FCount / 2) << c.FName;
        }
    }
}

}  // namespace
