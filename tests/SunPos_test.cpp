// SPDX-License-Identifier: GPL-3.0-or-later
#include "ephemeris/SunPos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/SunPosBatch.h"
#include "ephemeris/SunPosSteps.h"
#include "platform/DateTime.h"

namespace {

using namespace SunPos;
using Theory::ArcSin;
using Theory::Declination;
using Theory::EphemerisCenturies;
using Theory::HorizontalCoords;
using Theory::HorizontalParallax;
using Theory::StationPlace;
using Theory::SunDistance;
using Theory::THorizontal;
using Theory::TrueAnomaly;
using Theory::TStationPlace;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kArcSec = 3600.0 * kDeg;
constexpr double kNotGiven = std::numeric_limits<double>::quiet_NaN();

void SetStation(const TStation& station)
{
    StationLat = station.Latitude;
    StationLong = station.Longitude;
    StationHeight = station.Height;
}

constexpr TStation kMoscow{55.75, 37.62, 150};  // stations A, B and E
constexpr TStation kTropic{23.0, 45.0, 0};      // station C
constexpr TStation kCape{-33.9, 18.4, 0};       // station D

// The worked examples A to E.
struct TExample {
    const char* FName;
    TStation FStation;
    TDateTime FInstant;
};

constexpr std::array<TExample, 5> kExamples{{
    {"A", kMoscow, 38524.375},          // 2005-06-21 09:00 UT
    {"B", kMoscow, 38707.375},          // 2005-12-21 09:00 UT
    {"C", kTropic, 38524.375},          // 2005-06-21 09:00 UT, near the zenith
    {"D", kCape, 38707.5},              // 2005-12-21 12:00 UT
    {"E", kMoscow, 38355.30694444444},  // 2005-01-03 07:22 UT, at perihelion
}};

// Everything a call computes for one example: its results, its kept values, and the
// intermediate quantities the steps give for those kept values.
struct TComputed {
    double FAzimuth, FElevation;
    TKeptValues FKept;
    double FDeltaT, FCenturies, FGeocentricDec;
    double FDistance, FParallax;
    TStationPlace FPlace;
    THorizontal<double> FHorizontal;
};

TComputed Compute(const TExample& example)
{
    SetStation(example.FStation);
    TComputed c{};
    SunAzEl(example.FInstant, c.FAzimuth, c.FElevation);
    c.FKept = LastKeptValues();
    const TKeptValues& k = c.FKept;
    c.FDeltaT = DeltaT(k.SunJD);
    c.FCenturies = EphemerisCenturies(k.SunJD, c.FDeltaT);
    c.FGeocentricDec = Declination(k.SunAppLong, k.SunObliquity);
    c.FDistance = SunDistance(k.SunEccentricity, k.SunTrueAnomaly);
    c.FParallax = HorizontalParallax(c.FDistance);
    const double latitude = example.FStation.Latitude * kPi / 180.0;
    c.FPlace = StationPlace(latitude, example.FStation.Height);
    c.FHorizontal = HorizontalCoords(k.SunHourAngle, latitude, k.SunDec);
    return c;
}

// One quantity of the worked examples: how to read it, in the unit shown, and its value for
// A to E to the digits shown (NaN where none is given).
struct TQuantity {
    const char* FName;
    std::function<double(const TComputed&)> FRead;
    int FDecimals;
    std::array<double, 5> FExpected;
};

const std::vector<TQuantity>& Quantities()
{
    static const std::vector<TQuantity> quantities{
        // The apparent geocentric place.
        {"JD",
         [](const TComputed& c) { return c.FKept.SunJD; },
         6,
         {2453542.875, 2453725.875, 2453542.875, 2453726.0, 2453373.806944}},
        {"DeltaT, days",
         [](const TComputed& c) { return c.FDeltaT; },
         9,
         {0.001553148, 0.001561014, 0.001553148, 0.001561020, 0.001545896}},
        {"T",
         [](const TComputed& c) { return c.FCenturies; },
         9,
         {1.054698879, 1.059709146, 1.054698879, 1.059712568, 1.050070048}},
        {"L",
         [](const TComputed& c) { return c.FKept.SunMeanLong * kDeg; },
         6,
         {89.667637, 270.041111, 89.667637, 270.164316, 283.026149}},
        {"M",
         [](const TComputed& c) { return c.FKept.SunMeanAnomaly * kDeg; },
         6,
         {166.633073, 346.997928, 166.633073, 347.121128, 359.999547}},
        {"e",
         [](const TComputed& c) { return c.FKept.SunEccentricity; },
         9,
         {0.016706813, 0.016706603, 0.016706813, 0.016706603, 0.016707008}},
        {"Node",
         [](const TComputed& c) { return c.FKept.SunNode * kDeg; },
         6,
         {-340.751661, -350.442194, -340.751661, -350.448814, -331.798876}},
        {"Obliquity",
         [](const TComputed& c) { return c.FKept.SunObliquity * kDeg; },
         6,
         {23.440787, 23.440865, 23.440787, 23.440866, 23.440753}},
        {"Nutation, arc seconds",
         [](const TComputed& c) { return c.FKept.SunNutation * kArcSec; },
         4,
         {-5.5911, -2.6638, -5.5911, -2.6637, -7.5237}},
        {"Kepler steps",
         [](const TComputed& c) { return double(c.FKept.SunKeplerSteps); },
         0,
         {4, 3, 4, 3, 1}},
        {"True anomaly",
         [](const TComputed& c) { return c.FKept.SunTrueAnomaly * kDeg; },
         6,
         {167.066846, 346.558273, 167.066846, 346.685564, 359.999532}},
        {"True longitude",
         [](const TComputed& c) { return c.FKept.SunTrueLong * kDeg; },
         6,
         {90.101410, 269.601455, 90.101410, 269.728752, 283.026133}},
        {"Apparent longitude",
         [](const TComputed& c) { return c.FKept.SunAppLong * kDeg; },
         6,
         {90.094141, 269.594970, 90.094141, 269.722267, 283.018180}},
        {"Right ascension",
         [](const TComputed& c) { return c.FKept.SunRA * kDeg; },
         6,
         {90.102609, 269.558538, 90.102609, 269.697285, 284.144014}},
        {"Declination",
         [](const TComputed& c) { return c.FGeocentricDec * kDeg; },
         6,
         {23.440754, -23.440244, 23.440754, -23.440574, -22.803789}},
        // The station's view.
        {"Sidereal time",
         [](const TComputed& c) { return c.FKept.SunSidereal * kDeg; },
         6,
         {404.659090, 225.033303, 404.659090, 270.156508, 213.517115}},
        {"Hour angle",
         [](const TComputed& c) { return c.FKept.SunHourAngle * kDeg; },
         6,
         {352.176481, -6.905235, 359.556481, 18.859224, -33.006899}},
        {"R",
         [](const TComputed& c) { return c.FDistance; },
         8,
         {1.01626898, 0.98373640, 1.01626898, 0.98372809, 0.98329319}},
        {"p, arc seconds",
         [](const TComputed& c) { return c.FParallax * kArcSec; },
         5,
         {8.65322, 8.93939, 8.65322, 8.93946, 8.94342}},
        {"u",
         [](const TComputed& c) { return c.FPlace.ReducedLat * kDeg; },
         6,
         {55.660427, 55.660427, 22.930871, -33.810976, 55.660427}},
        {"rho sin",
         [](const TComputed& c) { return c.FPlace.RhoSinLat; },
         8,
         {0.82295988, 0.82295988, 0.38831391, -0.55458911, 0.82295988}},
        {"rho cos",
         [](const TComputed& c) { return c.FPlace.RhoCosLat; },
         8,
         {0.56221840, 0.56221840, 0.91788775, 0.82809210, 0.56221840}},
        {"Parallax in declination, arc seconds",
         [](const TComputed& c) { return c.FKept.SunParallaxDec * kArcSec; },
         4,
         {-4.6163, -8.7344, 0.0767, 1.7619, -8.4191}},
        {"Topocentric declination",
         [](const TComputed& c) { return c.FKept.SunDec * kDeg; },
         6,
         {23.439471, -23.442670, 23.440775, -23.440085, -22.806128}},
        {"X",
         [](const TComputed& c) { return c.FHorizontal.Abscissa; },
         8,
         {0.57488799, 1.06463920, -0.00839660, -0.16793490, 0.92983452}},
        {"Azimuth from south",
         [](const TComputed& c) { return c.FHorizontal.AzimuthFromSouth * kDeg; },
         6,
         {346.678813, 353.557000, kNotGiven, 117.453221, 329.636257}},
        {"Elevation of the steps",
         [](const TComputed& c) { return c.FHorizontal.Elevation * kDeg; },
         4,
         {57.1779, 10.5889, 89.3997, 70.4758, 6.5849}},
        // The results.
        {"Elevation",
         [](const TComputed& c) { return c.FElevation * kDeg; },
         4,
         {57.1779, 10.5889, 89.3997, 70.4758, 6.5849}},
        {"Azimuth",
         [](const TComputed& c) { return c.FAzimuth * kDeg; },
         4,
         {166.6788, 173.5570, kNotGiven, 297.4532, 149.6363}},
    };
    return quantities;
}

TEST(SunAzElTest, ReproducesTheWorkedExamples)
{
    for (std::size_t i = 0; i < kExamples.size(); ++i) {
        const TExample& example = kExamples[i];
        const TComputed computed = Compute(example);
        for (const TQuantity& quantity : Quantities()) {
            const double expected = quantity.FExpected[i];
            if (std::isnan(expected))
                continue;
            // Agreement to every digit shown: within half a unit of the last one.
            const double tolerance = 0.5 * std::pow(10.0, -quantity.FDecimals);
            EXPECT_NEAR(quantity.FRead(computed), expected, tolerance)
                << "example " << example.FName << ", " << quantity.FName;
        }
    }
}

TEST(SunAzElTest, StepsReproduceTheKeptValues)
{
    // The steps called one by one, as SunAzEl calls them, give what the call kept.
    for (const TExample& example : kExamples) {
        const TComputed c = Compute(example);
        const TKeptValues& k = c.FKept;
        const std::string name = std::string("example ") + example.FName;

        const Theory::TSolarElements<double> el = Theory::SolarElements(k.SunJD, c.FDeltaT);
        EXPECT_EQ(el.MeanLong, k.SunMeanLong) << name;
        EXPECT_EQ(el.Obliquity, k.SunObliquity) << name;
        EXPECT_EQ(el.Node, k.SunNode) << name;
        int steps = 0;
        const double trueAnomaly = TrueAnomaly(el.MeanAnomaly, el.Eccentricity, steps);
        EXPECT_EQ(trueAnomaly, k.SunTrueAnomaly) << name;
        const double trueLong = Theory::TrueLongitude(el.MeanLong, el.MeanAnomaly, trueAnomaly);
        EXPECT_EQ(trueLong, k.SunTrueLong) << name;
        const double appLong = Theory::ApparentLongitude(trueLong, el.Node);
        EXPECT_EQ(appLong, k.SunAppLong) << name;
        const double rightAscension = Theory::RightAscension(appLong, el.Obliquity);
        EXPECT_EQ(rightAscension, k.SunRA) << name;
        const double longitude = example.FStation.Longitude / kDeg;
        EXPECT_NEAR(Theory::HourAngle(k.SunSidereal, rightAscension, longitude), k.SunHourAngle,
                    1e-15)
            << name;
    }
}

TEST(SunAzElTest, ReturnsRadians)
{
    SetStation(kMoscow);
    double azimuth = 0, elevation = 0;
    SunAzEl(38524.375, azimuth, elevation);  // example A
    EXPECT_NEAR(azimuth, 2.90909408318, 0.5e-11);
    EXPECT_NEAR(elevation, 0.997942160107, 0.5e-12);
}

TEST(SunAzElTest, KeepsTheDateOfTheInstant)
{
    SetStation(kMoscow);
    double azimuth = 0, elevation = 0;
    SunAzEl(38355.30694444444, azimuth, elevation);  // example E
    const TKeptValues& kept = LastKeptValues();
    EXPECT_EQ(kept.SunYear, 2005);
    EXPECT_EQ(kept.SunMonth, 1);
    EXPECT_EQ(kept.SunDay, 3);
}

TEST(SunAzElTest, GivesNegativeElevationsBelowTheHorizon)
{
    SetStation(kMoscow);
    double azimuth = 0, elevation = 0;
    SunAzEl(38707.0, azimuth, elevation);  // 2005-12-21 00:00 UT, near midnight
    EXPECT_NEAR(elevation * kDeg, -47.3004, 0.5e-4);
    EXPECT_NEAR(azimuth * kDeg, 56.6741, 0.5e-4);
}

// The Sun's direction in the station's east-north-up frame from its hour angle and
// declination, written independently of the azimuth's formula: the azimuth from north
// through east.
double AzimuthFromVector(double hourAngle, double latitude, double declination)
{
    const double east = -std::cos(declination) * std::sin(hourAngle);
    const double north = std::cos(latitude) * std::sin(declination) -
                         std::sin(latitude) * std::cos(declination) * std::cos(hourAngle);
    const double azimuth = std::atan2(east, north);
    return azimuth < 0 ? azimuth + 2 * kPi : azimuth;
}

TEST(SunAzElTest, GivesARealAzimuthNearTheZenith)
{
    // Example C: 0.6 degrees from the zenith, a little east of the meridian in the morning
    // and north of the zenith, as the Sun stands at 23.44 degrees north and the station at 23.
    const TComputed c = Compute(kExamples[2]);
    EXPECT_NEAR(c.FElevation * kDeg, 89.3997, 0.5e-4);
    ASSERT_TRUE(std::isfinite(c.FAzimuth));
    EXPECT_GT(c.FAzimuth * kDeg, 0.0);
    EXPECT_LT(c.FAzimuth * kDeg, 90.0);
    EXPECT_NEAR(c.FAzimuth,
                AzimuthFromVector(c.FKept.SunHourAngle, kTropic.Latitude / kDeg, c.FKept.SunDec),
                1e-9);
}

TEST(SunAzElTest, AzimuthAgreesWithTheDirectionOfTheSun)
{
    // The quadrant and the origin of the azimuth for every worked example.
    for (const TExample& example : kExamples) {
        const TComputed c = Compute(example);
        EXPECT_NEAR(c.FAzimuth,
                    AzimuthFromVector(c.FKept.SunHourAngle, example.FStation.Latitude / kDeg,
                                      c.FKept.SunDec),
                    1e-9)
            << "example " << example.FName;
    }
}

TEST(SunAzElTest, StaysFiniteWithTheSunAtTheZenith)
{
    // Put the station under the Sun: its latitude at the topocentric declination and its
    // longitude where the hour angle vanishes; a few rounds settle the parallax.
    const TDateTime instant = 38524.375;
    double azimuth = 0, elevation = 0;
    SetStation({0, 0, 0});
    for (int round = 0; round < 3; ++round) {
        SunAzEl(instant, azimuth, elevation);
        const TKeptValues& k = LastKeptValues();
        StationLat = k.SunDec * kDeg;
        StationLong -= k.SunHourAngle * kDeg;
    }
    SunAzEl(instant, azimuth, elevation);
    EXPECT_NEAR(elevation, kPi / 2, 1e-7);
    ASSERT_TRUE(std::isfinite(azimuth));
    EXPECT_GE(azimuth, 0.0);
    EXPECT_LT(azimuth, 2 * kPi);
}

TEST(HorizontalCoordsTest, StaysFiniteAtTheExactZenith)
{
    // Hour angle 0 and declination equal to the latitude: the elevation's sine is 1 and for
    // some latitudes rounds above it.
    int sinesAboveOne = 0;
    for (int i = -890; i <= 890; ++i) {
        const double latitude = i * 0.1 / kDeg;
        const double sine = std::sin(latitude) * std::sin(latitude) +
                            std::cos(latitude) * std::cos(latitude) * std::cos(0.0);
        if (sine > 1.0)
            ++sinesAboveOne;
        const THorizontal<double> place = HorizontalCoords(0.0, latitude, latitude);
        ASSERT_NEAR(place.Elevation, kPi / 2, 1e-7) << "latitude " << latitude * kDeg;
        ASSERT_TRUE(place.AzimuthFromSouth >= 0 && place.AzimuthFromSouth < 2 * kPi)
            << "latitude " << latitude * kDeg;
    }
    EXPECT_GT(sinesAboveOne, 0) << "no latitude exercised the rounding beyond 1";
}

struct TMeridianCase {
    double FLatitude, FDeclination;  // degrees
    double FAzimuthFromSouth;        // radians
};

TEST(HorizontalCoordsTest, PutsTheSunOnTheMeridianSouthOrNorth)
{
    const TMeridianCase cases[] = {
        {55.75, 23.44, 0},     // north of the Sun: it culminates in the south
        {-33.9, -23.44, kPi},  // south of the Sun: it culminates in the north
        {10.0, 23.44, kPi},    // in the tropics, with the Sun north of the zenith
        {23.0, 23.44, kPi},    // 0.44 degrees from the zenith
        {23.44, 23.0, 0},
    };
    for (const TMeridianCase& c : cases) {
        const THorizontal<double> place =
            HorizontalCoords(0.0, c.FLatitude / kDeg, c.FDeclination / kDeg);
        EXPECT_NEAR(place.AzimuthFromSouth, c.FAzimuthFromSouth, 1e-15)
            << c.FLatitude << " " << c.FDeclination;
        EXPECT_NEAR(place.Elevation * kDeg, 90.0 - std::fabs(c.FLatitude - c.FDeclination), 1e-9);
    }
}

TEST(ArcSinTest, ClampsItsArgument)
{
    EXPECT_DOUBLE_EQ(ArcSin(0.5), kPi / 6);
    EXPECT_DOUBLE_EQ(ArcSin(-1.0), -kPi / 2);
    EXPECT_DOUBLE_EQ(ArcSin(1.0 + 1e-15), kPi / 2);
    EXPECT_DOUBLE_EQ(ArcSin(-1.0 - 1e-15), -kPi / 2);
}

struct TFloatModCase {
    double FX, FY, FExpected;
};

TEST(FloatModTest, TruncatesTowardZero)
{
    const TFloatModCase cases[] = {
        {-30, 360, -30}, {-400, 360, -40},  {725, 360, 5},  {360, 360, 0},       {0, 360, 0},
        {25.5, 24, 1.5}, {-25.5, 24, -1.5}, {-720, 360, 0}, {359.5, 360, 359.5},
    };
    for (const TFloatModCase& c : cases)
        EXPECT_EQ(FloatMod(c.FX, c.FY), c.FExpected) << c.FX << " mod " << c.FY;
}

struct TArcTanCase {
    double FY, FX, FExpected;
};

TEST(FullArcTanTest, CoversAxesAndDiagonals)
{
    const TArcTanCase cases[] = {
        {1, 1, kPi / 4},
        {1, -1, 3 * kPi / 4},
        {-1, -1, 5 * kPi / 4},
        {-1, 1, 7 * kPi / 4},
        {1, 0, kPi / 2},
        {-1, 0, 3 * kPi / 2},
        {0, 1, 0},
        {0, -1, kPi},
        {0, 0, 0},
        {2, 0, kPi / 2},
        {-1e-3, 1, 2 * kPi - 1e-3 + 1e-9 / 3},
    };
    for (const TArcTanCase& c : cases)
        EXPECT_NEAR(FullArcTan(c.FY, c.FX), c.FExpected, 1e-15) << c.FY << ", " << c.FX;
}

struct TJulianDayCase {
    uint16_t FYear;
    uint8_t FMonth;
    float FDay;
    double FExpected;
};

TEST(JulianDay0Test, GivesTheJulianDayAtMidnight)
{
    const TJulianDayCase cases[] = {
        {2000, 1, 1, 2451544.5},
        {1900, 3, 1, 2415079.5},
        {2100, 2, 28, 2488127.5},
        {2005, 6, 21, 2453542.5},
    };
    for (const TJulianDayCase& c : cases)
        EXPECT_EQ(JulianDay0(c.FYear, c.FMonth, c.FDay), c.FExpected)
            << c.FYear << "-" << int(c.FMonth) << "-" << c.FDay;
}

TEST(JulianDay0Test, AgreesWithTheCalendarFrom1900To2100)
{
    // Day 0 of TDateTime, 1899-12-30, is JD 2415018.5.
    TDateTime first = 0, last = 0;
    ASSERT_TRUE(TryEncodeDate(1900, 3, 1, first));
    ASSERT_TRUE(TryEncodeDate(2100, 2, 28, last));
    for (TDateTime day = first; day <= last; day += 1) {
        uint16_t year, month, dayOfMonth;
        DecodeDate(day, year, month, dayOfMonth);
        ASSERT_EQ(JulianDay0(year, uint8_t(month), float(dayOfMonth)), day + 2415018.5)
            << year << "-" << month << "-" << dayOfMonth;
    }
}

TEST(DeltaTTest, EvaluatesThePolynomialInDays)
{
    EXPECT_DOUBLE_EQ(DeltaT(2415020.0), 0.41 / 1440);
    EXPECT_DOUBLE_EQ(DeltaT(2451545.0), (0.41 + 1.2053 + 0.4992) / 1440);  // one century on
    EXPECT_DOUBLE_EQ(DeltaT(2378495.0), (0.41 - 1.2053 + 0.4992) / 1440);  // one century back
}

struct TKeplerCase {
    double FMeanAnomaly, FEccentricity;
    int FSteps;  // 0: not fixed, only few
};

// Kepler's equation solved to full precision by Newton's method.
double ExactEccentricAnomaly(double meanAnomaly, double eccentricity)
{
    double e = meanAnomaly;
    for (int i = 0; i < 50; ++i)
        e -= (e - eccentricity * std::sin(e) - meanAnomaly) / (1 - eccentricity * std::cos(e));
    return e;
}

TEST(TrueAnomalyTest, SolvesKeplersEquation)
{
    const TKeplerCase cases[] = {
        {0.0, 0.0167, 1},         // perihelion: the first step changes nothing
        {kPi, 0.0167, 1},         // aphelion
        {-5e-5, 0.0167, 1},       // within 6e-5 of perihelion
        {kPi + 5e-5, 0.0167, 1},  // within 6e-5 of aphelion
        {kPi / 2, 0.0167, 0},     // in every quadrant of E and of E/2, and beyond a turn
        {2.0, 0.0167, 0},        {3.3, 0.0167, 0},  {5.5, 0.0167, 0},  {6.2, 0.0167, 0},
        {-2.0, 0.0167, 0},       {-3.0, 0.0167, 0}, {-6.0, 0.0167, 0}, {1.0, 0.0199, 0},
    };
    for (const TKeplerCase& c : cases) {
        int steps = 0;
        const double trueAnomaly = TrueAnomaly(c.FMeanAnomaly, c.FEccentricity, steps);
        // The true anomaly as the theory defines it, from the exact eccentric anomaly; the
        // iteration stops within e * 1e-6 of that.
        const double eccentric = ExactEccentricAnomaly(c.FMeanAnomaly, c.FEccentricity);
        const double expected =
            2 * FullArcTan(std::sqrt((1 + c.FEccentricity) / (1 - c.FEccentricity)) *
                               std::sin(eccentric / 2),
                           std::cos(eccentric / 2));
        EXPECT_NEAR(trueAnomaly, expected, 1e-7) << "M = " << c.FMeanAnomaly;
        if (c.FSteps > 0)
            EXPECT_EQ(steps, c.FSteps) << "M = " << c.FMeanAnomaly;
        else
            EXPECT_LE(steps, 5) << "M = " << c.FMeanAnomaly;
    }
}

TEST(SunAzElTest, EndsForAnInstantThatIsNotANumber)
{
    // Kepler's iteration must not wait for a change of not-a-number to become small.
    SetStation(kMoscow);
    double azimuth = 0, elevation = 0;
    SunAzEl(std::numeric_limits<double>::quiet_NaN(), azimuth, elevation);
    EXPECT_TRUE(std::isnan(elevation));
    EXPECT_LE(LastKeptValues().SunKeplerSteps, 100);
}

// Uniform in [0, 1), the same on every platform.
double Uniform(std::mt19937_64& engine)
{
    return (engine() >> 11) * 0x1.0p-53;
}

TEST(SunAzElManyTest, GivesSunAzElsBitsFrom1900To2100AtEveryLatitude)
{
    // Random instants and stations, a new station for every batch of a few hundred instants.
    // The batch computes as SunAzEl computes, whichever form the machine picks: the same bits.
    TDateTime first = 0, last = 0;
    ASSERT_TRUE(TryEncodeDate(1900, 3, 1, first));
    ASSERT_TRUE(TryEncodeDate(2100, 2, 28, last));
    std::mt19937_64 engine(18990301);
    constexpr int kCases = 100'000;
    double worst = 0;
    int done = 0;
    while (done < kCases) {
        const TStation station{-90 + 180 * Uniform(engine), -180 + 360 * Uniform(engine),
                               3000 * Uniform(engine)};
        const std::size_t count = std::min<std::size_t>(1 + engine() % 700, kCases - done);
        std::vector<TDateTime> instants(count);
        for (TDateTime& instant : instants)
            instant = first + (last + 1 - first) * Uniform(engine);
        std::vector<double> azimuths(count), elevations(count);
        SunAzElMany(station, instants.data(), count, azimuths.data(), elevations.data());
        for (std::size_t i = 0; i < count; ++i) {
            double azimuth = 0, elevation = 0;
            SunAzEl(station, instants[i], azimuth, elevation);
            const double azimuthError = std::fabs(std::remainder(azimuths[i] - azimuth, 2 * kPi));
            ASSERT_EQ(azimuths[i], azimuth) << "instant " << instants[i] << " lat "
                                            << station.Latitude << " el " << elevation * kDeg;
            ASSERT_EQ(elevations[i], elevation)
                << "instant " << instants[i] << " lat " << station.Latitude;
            worst = std::max({worst, azimuthError, std::fabs(elevations[i] - elevation)});
        }
        done += int(count);
    }
    std::printf("%d instants: largest difference from SunAzEl %.3g rad\n", kCases, worst);
}

TEST(SunAzElTest, TheWindowsStationGivesTheSameBitsAsTheStationGivenAsAValue)
{
    // The window's entries read the three station variables; every other caller passes the
    // station. Both must be one computation, to the last bit, at every latitude.
    TDateTime first = 0;
    ASSERT_TRUE(TryEncodeDate(1900, 3, 1, first));
    std::mt19937_64 engine(20050612);
    for (int round = 0; round < 50; ++round) {
        const TStation station{-90 + 180 * Uniform(engine), -180 + 360 * Uniform(engine),
                               3000 * Uniform(engine)};
        SetStation(station);
        std::vector<TDateTime> instants(1 + engine() % 600);
        for (TDateTime& instant : instants)
            instant = first + 73048 * Uniform(engine);
        const std::size_t count = instants.size();
        std::vector<double> azimuths(count), elevations(count), windowAz(count), windowEl(count);
        SunAzElMany(station, instants.data(), count, azimuths.data(), elevations.data());
        SunAzElMany(instants.data(), count, windowAz.data(), windowEl.data());
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(windowAz[i], azimuths[i]) << "lat " << station.Latitude;
            ASSERT_EQ(windowEl[i], elevations[i]) << "lat " << station.Latitude;
            double az = 0, el = 0, windowOneAz = 0, windowOneEl = 0;
            SunAzEl(station, instants[i], az, el);
            SunAzEl(instants[i], windowOneAz, windowOneEl);
            ASSERT_EQ(windowOneAz, az) << "lat " << station.Latitude;
            ASSERT_EQ(windowOneEl, el) << "lat " << station.Latitude;
        }
    }
}

// A form of the batch loop: whether this machine can run it, and the loop itself (false: the
// build holds no such form).
struct TBatchForm {
    const char* FName;
    bool FMachineHasIt;
    std::function<bool(const double*, const double*, std::size_t, const TStationPlace&, double,
                       double*, double*, bool*)>
        FRun;
};

std::vector<TBatchForm> BatchForms()
{
#if defined(__x86_64__) && defined(__GNUC__)
    const bool hasAvx512 = __builtin_cpu_supports("avx512f"),
               hasAvx2 = __builtin_cpu_supports("avx2");
#else
    const bool hasAvx512 = false, hasAvx2 = false;
#endif
    return {
        {"8 lanes", hasAvx512, Batch::SunPlacesIn8Lanes},
        {"4 lanes", hasAvx2, Batch::SunPlacesIn4Lanes},
        {"one by one", true,
         [](const double* jds, const double* dayFractions, std::size_t count,
            const TStationPlace& station, double longitude, double* azimuths, double* elevations,
            bool* converged) {
             Batch::SunPlacesOneByOne(jds, dayFractions, count, station, longitude, azimuths,
                                      elevations, converged);
             return true;
         }},
    };
}

TEST(SunPlacesTest, EveryFormGivesSunAzElsBits)
{
    // Every form that the machine has gives SunAzEl's results to the last bit, lanes and the
    // instants left over alike; a lane that is not a number reports that it has not converged,
    // except in the iteration itself.
    TDateTime first = 0, last = 0;
    ASSERT_TRUE(TryEncodeDate(1900, 3, 1, first));
    ASSERT_TRUE(TryEncodeDate(2100, 2, 28, last));
    for (const TBatchForm& form : BatchForms()) {
        if (!form.FMachineHasIt) {
            std::printf("%s: not on this machine\n", form.FName);
            continue;
        }
        std::mt19937_64 engine(21000228);
        for (int round = 0; round < 200; ++round) {
            SetStation({-90 + 180 * Uniform(engine), -180 + 360 * Uniform(engine),
                        3000 * Uniform(engine)});
            const std::size_t count = 1 + engine() % 300;
            std::vector<double> jds(count), dayFractions(count), azimuths(count), elevations(count),
                expectedAz(count), expectedEl(count);
            for (std::size_t i = 0; i < count; ++i) {
                const TDateTime instant = first + (last + 1 - first) * Uniform(engine);
                SunAzEl(instant, expectedAz[i], expectedEl[i]);
                jds[i] = LastKeptValues().SunJD;
                dayFractions[i] = instant - std::trunc(instant);
            }
            const std::size_t notANumber = engine() % count;
            jds[notANumber] = kNotGiven;
            std::unique_ptr<bool[]> converged(new bool[count]);
            // The station in radians as SunAzEl converts it.
            const TStationPlace station =
                StationPlace(StationLat * AngleUnits::kRadiansPerDegree, StationHeight);
            if (!form.FRun(jds.data(), dayFractions.data(), count, station,
                           StationLong * AngleUnits::kRadiansPerDegree, azimuths.data(),
                           elevations.data(), converged.get())) {
                std::printf("%s: not in this build\n", form.FName);
                break;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (i == notANumber) {
                    EXPECT_TRUE(std::isnan(elevations[i]) || !converged[i]) << form.FName;
                    continue;
                }
                ASSERT_TRUE(converged[i]) << form.FName << ", lane " << i;
                ASSERT_EQ(azimuths[i], expectedAz[i]) << form.FName << ", JD " << jds[i];
                ASSERT_EQ(elevations[i], expectedEl[i]) << form.FName << ", JD " << jds[i];
            }
        }
    }
}

TEST(SunAzElManyTest, ReproducesTheWorkedExamplesAndKeepsTheLastInstant)
{
    for (const TExample& example : kExamples) {
        SetStation(example.FStation);
        // The example among other instants of its day, and last.
        std::vector<TDateTime> instants;
        for (int i = 0; i < 20; ++i)
            instants.push_back(example.FInstant - 0.3 + 0.01 * i);
        instants.push_back(example.FInstant);
        std::vector<double> azimuths(instants.size()), elevations(instants.size());
        SunAzElMany(instants.data(), instants.size(), azimuths.data(), elevations.data());
        const TComputed expected = Compute(example);
        SunAzEl(example.FInstant - 1.5, azimuths[0], elevations[0]);  // other kept values
        SunAzElMany(instants.data(), instants.size(), azimuths.data(), elevations.data());
        EXPECT_NEAR(elevations.back(), expected.FElevation, 1e-12) << example.FName;
        EXPECT_NEAR(azimuths.back(), expected.FAzimuth, 1e-12) << example.FName;
        EXPECT_EQ(LastKeptValues().SunJD, expected.FKept.SunJD) << example.FName;
        EXPECT_EQ(LastKeptValues().SunHourAngle, expected.FKept.SunHourAngle) << example.FName;
        EXPECT_EQ(LastKeptValues().SunKeplerSteps, expected.FKept.SunKeplerSteps) << example.FName;
    }
}

TEST(SunAzElManyTest, AgreesWithSunAzElAtTheEndsOfItsCenturiesAndBeyond)
{
    // Where the Julian day of the date is no longer the day number's offset: the days on either
    // side of 1900-03-01 and 2100-02-28, and instants far outside, before TDateTime's day 0 too.
    SetStation(kCape);
    const std::vector<TDateTime> instants{60.25,   60.999,  61.0,    61.5,    73109.75,
                                          73110.0, 73110.4, -1000.3, 90000.6, 0.5};
    std::vector<double> azimuths(instants.size()), elevations(instants.size());
    SunAzElMany(instants.data(), instants.size(), azimuths.data(), elevations.data());
    for (std::size_t i = 0; i < instants.size(); ++i) {
        double azimuth = 0, elevation = 0;
        SunAzEl(instants[i], azimuth, elevation);
        EXPECT_NEAR(std::remainder(azimuths[i] - azimuth, 2 * kPi), 0, 1e-12) << instants[i];
        EXPECT_NEAR(elevations[i], elevation, 1e-12) << instants[i];
    }
}

TEST(SunAzElManyTest, GivesNotANumberForAnInstantThatIsNone)
{
    // Such a lane never converges in the vector loop and goes to SunAzEl's own iteration.
    SetStation(kMoscow);
    const TDateTime instants[] = {38524.375, std::numeric_limits<double>::quiet_NaN(), 38707.375};
    double azimuths[3], elevations[3];
    SunAzElMany(instants, 3, azimuths, elevations);
    EXPECT_TRUE(std::isnan(elevations[1]));
    EXPECT_NEAR(elevations[0], 0.997942160107, 0.5e-12);
    EXPECT_NEAR(elevations[2] * kDeg, 10.5889, 0.5e-4);
}

TEST(SunAzElManyTest, ThreadsComputeAtTheSameTime)
{
    // Each thread with its own instants; the results are those of one thread alone.
    SetStation(kCape);
    constexpr std::size_t kCount = 5000;
    std::vector<TDateTime> instants(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        instants[i] = 38000 + 0.37 * double(i);
    std::vector<double> expectedAz(kCount), expectedEl(kCount);
    SunAzElMany(instants.data(), kCount, expectedAz.data(), expectedEl.data());
    std::vector<std::vector<double>> az(4, std::vector<double>(kCount)), el = az;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                SunAzElMany(instants.data(), kCount, az[t].data(), el[t].data());
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(az[t], expectedAz);
        EXPECT_EQ(el[t], expectedEl);
    }
}

}  // namespace
