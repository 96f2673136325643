// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the solar ephemeris against ERFA (the IAU's SOFA routines) from 1900 to 2100 at
// stations all over the Earth. ERFA's place of the Sun is good to a few milliarcseconds; the
// compact theory of SunPos is expected within about 0.01 degree of it.
#include "ephemeris/SunPos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "ephemeris/SunPosSteps.h"
#include "platform/DateTime.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kTDateTimeToJD = 2415018.5;  // JD of 1899-12-30 00:00
constexpr double kToleranceDeg = 0.015;
constexpr double kNearZenithDeg = 85.0;

// A horizontal place, radians: azimuth from north through east, elevation.
struct TAzEl {
    double FAzimuth, FElevation;
};

// Terrestrial minus universal time in seconds, from the polynomials of Espenak and Meeus
// (NASA, Five Millennium Canon of Solar Eclipses) for the years 1900 to 2150. Within this
// range they are good to a few seconds, which moves the Sun by less than 0.0001 degree.
double ReferenceDeltaT(double year)
{
    if (year < 1920) {
        const double t = year - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t -
               0.000197 * t * t * t * t;
    }
    if (year < 1941) {
        const double t = year - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (year < 1961) {
        const double t = year - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (year < 1986) {
        const double t = year - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (year < 2005) {
        const double t = year - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t +
               0.000651814 * std::pow(t, 4) + 0.00002373599 * std::pow(t, 5);
    }
    if (year < 2050) {
        const double t = year - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    const double u = (year - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

// The Sun's topocentric place with no refraction, from ERFA, for an instant of universal time
// and a station (degrees, degrees, metres). Universal time is taken as both UTC and UT1.
TAzEl ReferenceAzEl(TDateTime instant, double latDeg, double longDeg, double height)
{
    const double day = std::floor(instant);
    const double utc1 = kTDateTimeToJD + day, utc2 = instant - day;
    const double year = 2000.0 + (utc1 + utc2 - 2451545.0) / 365.25;
    const double tt2 = utc2 + ReferenceDeltaT(year) / ERFA_DAYSEC;

    // The Earth's heliocentric and barycentric position and velocity (AU, AU/day).
    double pvh[2][3], pvb[2][3];
    eraEpv00(utc1, tt2, pvh, pvb);

    // The astrometric place of the Sun: where it was when the light left it, as seen from where
    // the Earth is now. The Sun's barycentric motion during the light time is all that differs
    // from the reversed heliocentric position of the Earth.
    const double distance = std::sqrt(eraPdp(pvh[0], pvh[0]));
    const double lightTime = distance * ERFA_AULT / ERFA_DAYSEC;  // days
    double sun[3];
    for (int i = 0; i < 3; ++i)
        sun[i] = -pvh[0][i] - (pvb[1][i] - pvh[1][i]) * lightTime;
    double ra, dec;
    eraC2s(sun, &ra, &dec);

    // Aberration, precession, nutation and the Earth's rotation for the geocentric direction
    // (no parallax given), with no air (no refraction) and no polar motion.
    const double elong = longDeg / kDeg, phi = latDeg / kDeg;
    double aob, zob, hob, dob, rob, eo;
    const int status = eraAtco13(eraAnp(ra), dec, 0, 0, 0, 0, utc1, utc2, 0, elong, phi, height, 0,
                                 0, 0, 0, 0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo);
    EXPECT_GE(status, 0) << "ERFA refused the instant " << instant;

    // The diurnal parallax: from the Earth's centre to the station, in the station's
    // east-north-up frame, where ERFA's azimuth and elevation are given.
    const double elevation = kPi / 2 - zob;
    const double sunEnu[3] = {distance * std::sin(aob) * std::cos(elevation),
                              distance * std::cos(aob) * std::cos(elevation),
                              distance * std::sin(elevation)};
    double station[3];
    EXPECT_EQ(eraGd2gc(ERFA_WGS84, elong, phi, height, station), 0);
    for (double& coordinate : station)
        coordinate /= ERFA_DAU;
    const double sl = std::sin(elong), cl = std::cos(elong), sp = std::sin(phi), cp = std::cos(phi);
    const double stationEnu[3] = {-sl * station[0] + cl * station[1],
                                  -sp * cl * station[0] - sp * sl * station[1] + cp * station[2],
                                  cp * cl * station[0] + cp * sl * station[1] + sp * station[2]};
    const double east = sunEnu[0] - stationEnu[0], north = sunEnu[1] - stationEnu[1],
                 up = sunEnu[2] - stationEnu[2];
    return {eraAnp(std::atan2(east, north)), std::atan2(up, std::hypot(east, north))};
}

TAzEl OurAzEl(TDateTime instant, double latDeg, double longDeg, double height)
{
    TAzEl place;
    SunPos::SunAzEl({latDeg, longDeg, height}, instant, place.FAzimuth, place.FElevation);
    return place;
}

// The angle between two horizontal places, degrees; well defined at the zenith too.
double SeparationDeg(const TAzEl& a, const TAzEl& b)
{
    auto vector = [](const TAzEl& p, double v[3]) {
        v[0] = std::sin(p.FAzimuth) * std::cos(p.FElevation);
        v[1] = std::cos(p.FAzimuth) * std::cos(p.FElevation);
        v[2] = std::sin(p.FElevation);
    };
    double va[3], vb[3];
    vector(a, va);
    vector(b, vb);
    return eraSepp(va, vb) * kDeg;
}

// Uniform in [0, 1), the same on every platform.
class TUniform {
public:
    explicit TUniform(uint64_t seed) : FEngine(seed) {}
    double operator()() { return (FEngine() >> 11) * 0x1.0p-53; }
    double operator()(double low, double high) { return low + (high - low) * (*this)(); }

private:
    std::mt19937_64 FEngine;
};

void InstantRange(TDateTime& first, TDateTime& end)
{
    ASSERT_TRUE(TryEncodeDate(1900, 3, 1, first));
    ASSERT_TRUE(TryEncodeDate(2100, 2, 28, end));
    end += 1;  // to the end of the last day
}

TEST(SunPosReferenceTest, AgreesWithErfaFrom1900To2100)
{
    TDateTime first = 0, end = 0;
    InstantRange(first, end);
    TUniform uniform(20050621);

    constexpr int kSamples = 4000;
    double worstElevation = 0, worstAzimuth = 0, worstSeparation = 0;
    TDateTime worstElevationAt = 0, worstAzimuthAt = 0;
    int nearZenith = 0;
    for (int i = 0; i < kSamples; ++i) {
        const TDateTime instant = uniform(first, end);
        const double lat = uniform(-89, 89), lon = uniform(-180, 180), height = uniform(0, 3000);
        const TAzEl ours = OurAzEl(instant, lat, lon, height);
        const TAzEl reference = ReferenceAzEl(instant, lat, lon, height);

        ASSERT_GE(ours.FAzimuth, 0.0);
        ASSERT_LT(ours.FAzimuth, 2 * kPi);
        const double elevationError = std::fabs(ours.FElevation - reference.FElevation) * kDeg;
        EXPECT_LE(elevationError, kToleranceDeg)
            << "instant " << instant << " station " << lat << " " << lon << " " << height;
        if (elevationError > worstElevation) {
            worstElevation = elevationError;
            worstElevationAt = instant;
        }
        worstSeparation = std::max(worstSeparation, SeparationDeg(ours, reference));

        if (std::max(ours.FElevation, reference.FElevation) * kDeg >= kNearZenithDeg) {
            ++nearZenith;
            continue;
        }
        const double azimuthError =
            std::fabs(std::remainder(ours.FAzimuth - reference.FAzimuth, 2 * kPi)) *
            std::cos(reference.FElevation) * kDeg;
        EXPECT_LE(azimuthError, kToleranceDeg)
            << "instant " << instant << " station " << lat << " " << lon << " " << height;
        if (azimuthError > worstAzimuth) {
            worstAzimuth = azimuthError;
            worstAzimuthAt = instant;
        }
    }
    std::printf("%d instants: largest difference in elevation %.5f deg (at %.5f), in azimuth x "
                "cos(elevation) %.5f deg (at %.5f), in direction %.5f deg; %d near the zenith\n",
                kSamples, worstElevation, worstElevationAt, worstAzimuth, worstAzimuthAt,
                worstSeparation, nearZenith);
}

TEST(SunPosReferenceTest, AgreesWithErfaNearTheZenith)
{
    // Stations within a few degrees of the point under the Sun: the azimuth there must still
    // point the right way, so the direction as a whole agrees.
    TDateTime first = 0, end = 0;
    InstantRange(first, end);
    TUniform uniform(19000301);

    constexpr int kSamples = 500;
    int tested = 0;
    double worstSeparation = 0, worstElevation = 0;
    for (int i = 0; i < kSamples; ++i) {
        const TDateTime instant = uniform(first, end);
        // The point under the Sun: hour angle 0 at the Sun's declination.
        OurAzEl(instant, 0, 0, 0);
        const SunPos::TKeptValues& kept = SunPos::LastKeptValues();
        const double subSolarLat = kept.SunDec * kDeg;
        const double subSolarLong = std::remainder(-kept.SunHourAngle * kDeg, 360.0);
        const double lat = subSolarLat + uniform(-4, 4);
        const double lon = subSolarLong + uniform(-4, 4);
        const double height = uniform(0, 3000);

        const TAzEl ours = OurAzEl(instant, lat, lon, height);
        const TAzEl reference = ReferenceAzEl(instant, lat, lon, height);
        if (reference.FElevation * kDeg < kNearZenithDeg)
            continue;
        ++tested;
        ASSERT_TRUE(ours.FAzimuth >= 0 && ours.FAzimuth < 2 * kPi) << "instant " << instant;
        const double elevationError = std::fabs(ours.FElevation - reference.FElevation) * kDeg;
        const double separation = SeparationDeg(ours, reference);
        EXPECT_LE(elevationError, kToleranceDeg) << "instant " << instant;
        // Both components within the tolerance put the directions within sqrt(2) of it.
        EXPECT_LE(separation, std::sqrt(2.0) * kToleranceDeg) << "instant " << instant;
        worstElevation = std::max(worstElevation, elevationError);
        worstSeparation = std::max(worstSeparation, separation);
    }
    EXPECT_GT(tested, kSamples / 3);
    std::printf("%d instants above %.0f deg: largest difference in elevation %.5f deg, in "
                "direction %.5f deg\n",
                tested, kNearZenithDeg, worstElevation, worstSeparation);
}

TEST(SunPosReferenceTest, PutsExampleCNorthEastOfTheZenith)
{
    // 2005-06-21 09:00 UT at 23 N 45 E: the Sun stands 0.6 degrees from the zenith.
    const TAzEl ours = OurAzEl(38524.375, 23.0, 45.0, 0);
    const TAzEl reference = ReferenceAzEl(38524.375, 23.0, 45.0, 0);
    EXPECT_NEAR(ours.FElevation * kDeg, reference.FElevation * kDeg, kToleranceDeg);
    EXPECT_NEAR(ours.FAzimuth * kDeg, reference.FAzimuth * kDeg, 2.0);
    EXPECT_LE(SeparationDeg(ours, reference), kToleranceDeg);
    std::printf("example C: azimuth %.4f deg, ERFA %.4f deg; elevation %.4f deg, ERFA %.4f deg\n",
                ours.FAzimuth * kDeg, reference.FAzimuth * kDeg, ours.FElevation * kDeg,
                reference.FElevation * kDeg);
}

}  // namespace
