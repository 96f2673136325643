// SPDX-License-Identifier: GPL-3.0-or-later
// The entries of the solar ephemeris: one instant (SunAzEl), many instants (SunAzElMany), and
// the operations that the rest of the program and the tests call by name. The formulas are in
// ephemeris/SunPosSteps.h.
#include "ephemeris/SunPos.h"

#include <algorithm>
#include <cmath>

#include "ephemeris/SunPosBatch.h"
#include "ephemeris/SunPosSteps.h"

namespace SunPos {

double StationLat = 0.0, StationLong = 0.0, StationHeight = 0.0;

namespace {

constexpr double kJulianDayOffset = 1721013.5;

// Each thread keeps the values of its own last call, so that threads computing the Sun at the
// same time do not share them; the window program reads them on its one thread.
thread_local TKeptValues tKept;

// The window's station, as the three station variables hold it.
TStation WindowStation()
{
    return {StationLat, StationLong, StationHeight};
}

// What the theory takes of a station: its place, and its longitude in radians.
Theory::TStationPlace Place(const TStation& station)
{
    return Theory::StationPlace(station.Latitude * AngleUnits::kRadiansPerDegree, station.Height);
}

double Longitude(const TStation& station)
{
    return station.Longitude * AngleUnits::kRadiansPerDegree;
}

// Julian day (UT) at 0h of the date of an instant, with the calendar date.
double JulianDayOfDate(TDateTime instant, uint16_t& year, uint16_t& month, uint16_t& day)
{
    DecodeDate(instant, year, month, day);
    return JulianDay0(year, static_cast<uint8_t>(month), static_cast<float>(day));
}

// The Julian day (UT) at 0h of the date of an instant, as JulianDayOfDate gives it, without the
// calendar date. Between 1900-03-01 and 2100-02-28, where JulianDay0 follows the calendar (a
// test checks every day), it is the day number counted from TDateTime's day 0, 1899-12-30,
// which is JD 2415018.5; elsewhere the date is decoded.
double JulianDayOfDay(TDateTime instant)
{
    constexpr double kFirstDay = 61, kLastDay = 73109;  // 1900-03-01, 2100-02-28
    constexpr double kJulianDayOfDay0 = 2415018.5;
    const double day = std::trunc(instant);
    if (day >= kFirstDay && day <= kLastDay)
        return day + kJulianDayOfDay0;
    uint16_t year, month, dayOfMonth;
    return JulianDayOfDate(instant, year, month, dayOfMonth);
}

// The fraction of the day of an instant: truncation toward zero.
double DayFraction(TDateTime instant)
{
    return instant - std::trunc(instant);
}

// Every quantity of the theory for one instant at the station, by SunAzEl's own iteration of Kepler's equation, with the values it keeps.
//   Notes: the station's place is worked out after the geocentric place, which does not need it:
//   so its own chain of tangent, arctangent and sines overlaps with the end of the Sun's in the
//   processor instead of delaying the start of it (some 20 ns a call here).
Theory::TSunPlace<double> SunPlaceKept(const TStation& station, TDateTime instant)
{
    TKeptValues& k = tKept;
    const double dayFraction = DayFraction(instant);
    k.SunJD = JulianDayOfDate(instant, k.SunYear, k.SunMonth, k.SunDay) + dayFraction;
    Theory::TSunPlace<double> s =
        Theory::GeocentricPlaceIterated(k.SunJD, dayFraction, Longitude(station), k.SunKeplerSteps);
    Theory::TopocentricPlace(s, Place(station));
    k.SunMeanLong = s.MeanLong;
    k.SunMeanAnomaly = s.MeanAnomaly;
    k.SunEccentricity = s.Eccentricity;
    k.SunObliquity = s.Obliquity;
    k.SunNode = s.Node;
    k.SunNutation = s.Nutation;
    k.SunTrueAnomaly = s.TrueAnomaly;
    k.SunTrueLong = s.TrueLong;
    k.SunAppLong = s.AppLong;
    k.SunRA = s.RightAscension;
    k.SunDec = s.TopocentricDec;
    k.SunSidereal = s.Sidereal;
    k.SunHourAngle = s.HourAngle;
    k.SunParallaxDec = s.ParallaxDec;
    return s;
}

// Instants handed to the vector loop at once: its arrays stay in the first-level cache.
constexpr std::size_t kBlock = 256;

}  // namespace

double FloatMod(double x, double y)
{
    return Theory::FloatMod(x, y);
}

double FullArcTan(double y, double x)
{
    return Theory::FullArcTan(y, x);
}

double JulianDay0(uint16_t year, uint8_t month, float day)
{
    // (m + 9) div 12 and the others are truncating divisions of non-negative integers.
    const int32_t y = year, m = month;
    const int32_t a = (m + 9) / 12;
    const int32_t b = (7 * (y + a)) / 4;
    const int32_t c = (275 * m) / 9;
    const int32_t n = 367 * y - b + c;
    return static_cast<double>(n) + static_cast<double>(day) + kJulianDayOffset;
}

double DeltaT(double jd)
{
    return Theory::DeltaT(jd);
}

// Inlined whole: the station's place and the horizontal coordinates both take the sine and
// cosine of the latitude, and in one body the compiler computes them once.
[[gnu::flatten]] void SunAzEl(const TStation& station, TDateTime instant, double& azimuth,
                              double& elevation)
{
    const Theory::TSunPlace<double> s = SunPlaceKept(station, instant);
    azimuth = s.Azimuth;
    elevation = s.Elevation;
}

void SunAzEl(TDateTime instant, double& azimuth, double& elevation)
{
    SunAzEl(WindowStation(), instant, azimuth, elevation);
}

void SunAzElMany(const TStation& station, const TDateTime* instants, std::size_t count,
                 double* azimuths, double* elevations)
{
    if (count == 0)
        return;
    const Theory::TStationPlace place = Place(station);
    const double longitude = Longitude(station);

    double jds[kBlock], dayFractions[kBlock];
    bool converged[kBlock];
    for (std::size_t first = 0; first < count; first += kBlock) {
        const std::size_t n = std::min(kBlock, count - first);
        for (std::size_t i = 0; i < n; ++i) {
            const TDateTime instant = instants[first + i];
            dayFractions[i] = DayFraction(instant);
            jds[i] = JulianDayOfDay(instant) + dayFractions[i];
        }
        Batch::SunPlaces(jds, dayFractions, n, place, longitude, azimuths + first,
                         elevations + first, converged);
        for (std::size_t i = 0; i < n; ++i)
            if (!converged[i]) {
                int keplerSteps = 0;
                const Theory::TSunPlace<double> s = Theory::SunPlaceIterated(
                    jds[i], dayFractions[i], place, longitude, keplerSteps);
                azimuths[first + i] = s.Azimuth;
                elevations[first + i] = s.Elevation;
            }
    }
    // The kept values are those of the last instant.
    const Theory::TSunPlace<double> last = SunPlaceKept(station, instants[count - 1]);
    azimuths[count - 1] = last.Azimuth;
    elevations[count - 1] = last.Elevation;
}

void SunAzElMany(const TDateTime* instants, std::size_t count, double* azimuths, double* elevations)
{
    SunAzElMany(WindowStation(), instants, count, azimuths, elevations);
}

const TKeptValues& LastKeptValues()
{
    return tKept;
}

}  // namespace SunPos
