// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the solar ephemeris, one function per concept, in the order in which SunAzEl
// applies them, and the values that its last call kept.
//
// The theory: mean elements of the Sun as polynomials in Julian centuries from the epoch
// JD 2415020.0 (1900 January 0.5), the Moon's mean longitude and node, a short nutation series,
// the obliquity of the ecliptic, Kepler's equation, aberration, apparent sidereal time, the
// diurnal parallax and the horizontal coordinates. From 1900 to 2100 it puts the Sun within
// 0.012 degrees of its true topocentric place (ERFA's, in tests/SunPosReference_test.cpp).
//
// Each step is written once, as a template over its number type TReal: a double for the single
// instant of SunAzEl, or TLanes<N> (ephemeris/Lanes.h), N instants at once, for SunAzElMany
// (ephemeris/SunPosBatch.h). The operations they call (Sin, Select, ...) have the same meaning
// for both, and each body reads as its formula reads; a branch of a formula is a Select, which
// on doubles is the conditional operator. Angles are radians unless a header says otherwise.
//
// References: J. Meeus, Astronomical Formulae for Calculators (Willmann-Bell, 4th ed. 1988): the
// Sun's mean elements after Newcomb referred to 1900 January 0.5, the short nutation series,
// the obliquity, Kepler's equation, the apparent longitude, sidereal time and the diurnal
// parallax with rho sin phi' and rho cos phi'. The Explanatory Supplement to the Astronomical
// Ephemeris (HMSO, 1961) for the same theory. The IAU (1976) System of Astronomical Constants:
// the Earth's equatorial radius 6378140 m, its flattening 1/298.257 and the solar parallax
// 8.794". Delta T: the parabola of H. Spencer Jones (Monthly Notices of the RAS 99, 541, 1939),
// about 24.35 + 72.32 T + 29.95 T^2 seconds, here in minutes.
#pragma once

#include <cstdint>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/Lanes.h"

namespace SunPos::Theory {

using namespace SunPos::Lanes;

// The outcome of a comparison of two TReal: a bool for doubles, a mask for lanes.
template <class TReal>
using TCondition = decltype(TReal() < TReal());

// ---- Constants ----

// The theory's pi/180, 0.017453292519943295769, is the double of the program's conversion.
static_assert(AngleUnits::kRadiansPerDegree == 0.017453292519943295769);
using AngleUnits::kRadiansPerDegree;

inline constexpr double kPi = 3.1415926535897932383;
inline constexpr double kTwoPi = 6.2831853071795864766;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kThreeHalvesPi = 4.71238898038469;
inline constexpr double kTwoPiModulus = 6.283185307179586;  // the double nearest to 2pi
// The theory's arcsecond, 4.8481368110953599358e-6 rad, is the double of the program's.
static_assert(AngleUnits::kRadiansPerArcsecond == 4.8481368110953599358e-6);
inline constexpr double kArcSecToRad = AngleUnits::kRadiansPerArcsecond;

inline constexpr double kEpoch1900 = 2415020.0;  // JD of 1900 January 0.5
inline constexpr double kDaysPerCentury = 36525.0;

inline constexpr double kKeplerTolerance = 1e-6;  // rad

inline constexpr double kSiderealPerSolar = 1.002737908;  // sidereal hours per hour of UT
inline constexpr double kDegreesPerHour = 15.0;

inline constexpr double kSemiMajorAxis = 1.0000002;                         // AU
inline constexpr double kParallaxAtUnitDistance = 4.263451511677259528e-5;  // 8.794 arc seconds
inline constexpr double kPolarToEquatorial = 0.9966471868221030856;         // 1 - 1/298.257
inline constexpr double kEquatorialRadius = 6378140.0;                      // metres

// ---- Operations on angles ----

// FloatMod: x - y * Trunc(x / y).
//   Given: x, y.   Returned: the remainder, with the sign of x.
//   Notes: the quotient is truncated toward zero, not floored: FloatMod(-30, 360) = -30. An
//   element whose polynomial is negative therefore stays negative.
template <class TReal>
inline TReal FloatMod(TReal x, double y)
{
    return x - y * Trunc(x / y);
}

// FullArcTan: the angle of the point (x, y).
//   Given: y, x (ordinate first).   Returned: angle in [0, 2pi).
//   Notes: on the y axis the quotient y/x is not formed; the origin gives 0.
template <class TReal>
inline TReal FullArcTan(TReal y, TReal x)
{
    const TReal angle = ArcTan(y / Select(x != 0, x, 1.0));
    return Select(
        x > 0, Select(y >= 0, angle, angle + kTwoPi),
        Select(x < 0, angle + kPi, Select(y > 0, kHalfPi, Select(y < 0, kThreeHalvesPi, 0.0))));
}

// ArcSin: the arcsine, formed as atan2(x, sqrt(1 - x^2)).
//   Given: x.   Returned: angle in [-pi/2, pi/2].
//   Notes: x is clamped to [-1, 1]: with the Sun at the zenith, rounding can put the sine of the
//   elevation just above 1, where the square root would have no value.
template <class TReal>
inline TReal ArcSin(TReal x)
{
    const TReal sine = Select(x < -1.0, -1.0, Select(x > 1.0, 1.0, x));
    return ArcTan2(sine, Sqrt(1.0 - sine * sine));
}

// ---- Time ----

// DeltaT: ephemeris time minus universal time.
//   Given: jd, Julian day (UT).   Returned: days.
template <class TReal>
inline TReal DeltaT(TReal jd)
{
    const TReal tu = (jd - kEpoch1900) / kDaysPerCentury;
    return (0.41 + 1.2053 * tu + 0.4992 * (tu * tu)) / 60.0 / 24.0;  // minutes to days
}

// EphemerisCenturies: Julian centuries of ephemeris time from the epoch 1900 January 0.5.
//   Given: jd, Julian day (UT); deltaT, days.   Returned: T.
template <class TReal>
inline TReal EphemerisCenturies(TReal jd, TReal deltaT)
{
    return (jd + deltaT - kEpoch1900) / kDaysPerCentury;
}

// ---- The apparent geocentric place ----

template <class TReal>
struct TSolarElements {
    TReal MeanLong;      // Sun's mean longitude L
    TReal MeanAnomaly;   // Sun's mean anomaly M
    TReal Eccentricity;  // eccentricity e of the Earth's orbit, no unit
    TReal Obliquity;     // true obliquity of the ecliptic, nutation included
    TReal Node;          // longitude of the Moon's ascending node
    TReal Nutation;      // nutation in longitude
};

// SolarElements: the Sun's mean elements, the Moon's node, nutation and obliquity.
//   Given: jd, Julian day (UT); deltaT, days.
//   Returned: L, M, e, obliquity, node, nutation in longitude (angles in radians).
//   Notes: each polynomial in degrees is reduced by FloatMod, so the node (negative after
//   1900) comes out in (-2pi, 0]. The node's last term multiplies T cubed, not T squared.
//   The nutation in obliquity is in arc seconds until it joins the obliquity.
template <class TReal>
inline TSolarElements<TReal> SolarElements(TReal jd, TReal deltaT)
{
    const TReal t = EphemerisCenturies(jd, deltaT);
    const TReal t2 = t * t;
    const TReal t3 = t2 * t;

    const TReal moonMeanLong =
        FloatMod(270.4342 + 481267.8831 * t - 0.001133 * t2, 360.0) * kRadiansPerDegree;
    TSolarElements<TReal> el;
    el.MeanLong = FloatMod(279.69668 + 36000.76892 * t + 0.0003025 * t2, 360.0) * kRadiansPerDegree;
    el.MeanAnomaly = FloatMod(358.47583 + 35999.04975 * t - 0.00015 * t2 - 0.0000033 * t3, 360.0) *
                     kRadiansPerDegree;
    el.Eccentricity = 0.01675104 - 0.0000418 * t - 0.000000126 * t2;
    el.Node = FloatMod(259.1833 - 1934.142 * t + 0.002078 * t3, 360.0) * kRadiansPerDegree;

    const TReal node = el.Node, meanLong = el.MeanLong;
    const TReal nutationObliquity =  // arc seconds
        (9.21 + 0.00091 * t) * Cos(node) + (0.5522 - 0.00029 * t) * Cos(2 * meanLong) -
        0.0904 * Cos(2 * node) + 0.0884 * Cos(2 * moonMeanLong);
    el.Obliquity = (23.452294 - 0.0130125 * t - 0.00000164 * t2 + 0.000000503 * t3 +
                    nutationObliquity / AngleUnits::kArcsecondsPerDegree) *
                   kRadiansPerDegree;
    el.Nutation = (-(17.2327 + 0.01737 * t) * Sin(node) -
                   (1.2729 + 0.00013 * t) * Sin(2 * meanLong) + 0.2088 * Sin(2 * node) -
                   0.2037 * Sin(2 * moonMeanLong) + (0.1261 - 0.00031 * t) * Sin(el.MeanAnomaly)) *
                  kArcSecToRad;
    return el;
}

// KeplerStep: one step of the fixed-point iteration of Kepler's equation, E' = M + e sin E.
//   Given: meanAnomaly M; eccentricity e; eccentric, the estimate E.   Returned: E'.
template <class TReal>
inline TReal KeplerStep(TReal meanAnomaly, TReal eccentricity, TReal eccentric)
{
    return meanAnomaly + eccentricity * Sin(eccentric);
}

// KeplerConverged: whether a step that went from `previous` to `eccentric` ends the iteration.
//   Notes: false for values that are not numbers.
template <class TReal>
inline TCondition<TReal> KeplerConverged(TReal eccentric, TReal previous)
{
    return Abs(eccentric - previous) <= kKeplerTolerance;
}

// EccentricAnomaly: Kepler's equation solved by iteration from E = M until a step changes E
// by at most 1e-6 rad.
//   Given: meanAnomaly M; eccentricity e.   Returned: E; keplerSteps, the steps taken.
//   Notes: with e below 0.02 each step shrinks the change at least 50 times, so the loop ends
//   within 4 steps from 1900 to 2100; the bound of 100 only ends it for values that are not
//   numbers.
inline double EccentricAnomaly(double meanAnomaly, double eccentricity, int& keplerSteps)
{
    constexpr int kMaxSteps = 100;
    double previous, eccentric = meanAnomaly;
    keplerSteps = 0;
    do {
        previous = eccentric;
        eccentric = KeplerStep(meanAnomaly, eccentricity, previous);
        ++keplerSteps;
    } while (!KeplerConverged(eccentric, previous) && keplerSteps < kMaxSteps);
    return eccentric;
}

// EccentricAnomalyInSteps: the same iteration in a fixed number of steps, for lanes, which
// cannot leave a loop one by one: each lane takes the steps of EccentricAnomaly until its own
// step is within the tolerance, and then keeps its value, so that it ends where the iteration
// ends.
//   Given: meanAnomaly M; eccentricity e.   Returned: E; converged, where the tolerance was
//   reached.
//   Notes: with e below 0.0168 the changes of the steps are at most 0.0168, 2.8e-4, 4.7e-6 and
//   7.9e-8 rad, so 4 steps reach the tolerance from 1900 to 2100; a lane that needs more (one
//   that is not a number) has not converged, and its E is not to be used.
template <class TReal>
inline TReal EccentricAnomalyInSteps(TReal meanAnomaly, TReal eccentricity,
                                     TCondition<TReal>& converged)
{
    constexpr int kSteps = 4;
    TReal eccentric = meanAnomaly;
    converged = TCondition<TReal>{};  // false in every lane
    for (int i = 0; i < kSteps; ++i) {
        const TReal next = KeplerStep(meanAnomaly, eccentricity, eccentric);
        const TCondition<TReal> ends = KeplerConverged(next, eccentric);
        eccentric = Select(converged, eccentric, next);
        converged = converged | ends;
    }
    return eccentric;
}

// TrueAnomalyOfEccentric: the true anomaly from the eccentric anomaly,
// nu = 2 FullArcTan(sqrt((1 + e)/(1 - e)) sin(E/2), cos(E/2)).
//   Given: eccentric E; eccentricity e.   Returned: nu in [0, 4pi), not reduced.
template <class TReal>
inline TReal TrueAnomalyOfEccentric(TReal eccentric, TReal eccentricity)
{
    return 2.0 *
           FullArcTan(Sqrt((1.0 + eccentricity) / (1.0 - eccentricity)) * Sin(eccentric / 2.0),
                      Cos(eccentric / 2.0));
}

// TrueAnomaly: Kepler's equation and the true anomaly.
//   Given: meanAnomaly M; eccentricity e.   Returned: nu; keplerSteps, the iterations.
inline double TrueAnomaly(double meanAnomaly, double eccentricity, int& keplerSteps)
{
    return TrueAnomalyOfEccentric(EccentricAnomaly(meanAnomaly, eccentricity, keplerSteps),
                                  eccentricity);
}

// TrueLongitude: the Sun's true longitude L + nu - M, not reduced.
template <class TReal>
inline TReal TrueLongitude(TReal meanLong, TReal meanAnomaly, TReal trueAnomaly)
{
    return meanLong + trueAnomaly - meanAnomaly;
}

// ApparentLongitude: the true longitude corrected for aberration and nutation together.
//   Given: trueLong; node, the longitude of the Moon's ascending node.   Returned: lambda.
//   Notes: the correction is in degrees before the conversion.
template <class TReal>
inline TReal ApparentLongitude(TReal trueLong, TReal node)
{
    return trueLong - (0.00569 + 0.00479 * Sin(node)) * kRadiansPerDegree;
}

// RightAscension: of a point on the ecliptic.
//   Given: appLong lambda; obliquity.   Returned: alpha in [0, 2pi).
template <class TReal>
inline TReal RightAscension(TReal appLong, TReal obliquity)
{
    return FullArcTan(Cos(obliquity) * Sin(appLong), Cos(appLong));
}

// Declination: of a point on the ecliptic.
//   Given: appLong lambda; obliquity.   Returned: delta in [-pi/2, pi/2].
template <class TReal>
inline TReal Declination(TReal appLong, TReal obliquity)
{
    return ArcSin(Sin(obliquity) * Sin(appLong));
}

// ---- The station's view ----

// SiderealTime: apparent sidereal time at Greenwich.
//   Given: dayFraction F of the day (UT); jd, Julian day (UT); nutation in longitude; obliquity.
//   Returned: theta, not reduced (up to a little over 4pi).
//   Notes: the mean sidereal time at 0h is in hours, reduced to [0, 24); the second term is the
//   equation of the equinoxes.
template <class TReal>
inline TReal SiderealTime(TReal dayFraction, TReal jd, TReal nutation, TReal obliquity)
{
    const TReal t0 = (jd - dayFraction - kEpoch1900) / kDaysPerCentury;
    const TReal hoursAt0h = FloatMod(6.6460656 + 2400.051262 * t0 + 0.00002581 * (t0 * t0), 24.0);
    return (hoursAt0h + kSiderealPerSolar * dayFraction * 24.0) * kRadiansPerDegree *
               kDegreesPerHour +
           nutation * Cos(obliquity);
}

// HourAngle: the Sun's local hour angle.
//   Given: sidereal theta; rightAscension alpha; longitude, east positive.
//   Returned: H in (-2pi, 2pi).
//   Notes: FloatMod truncates, so H is negative whenever theta - alpha + longitude is.
template <class TReal>
inline TReal HourAngle(TReal sidereal, TReal rightAscension, double longitude)
{
    return FloatMod(sidereal - rightAscension + longitude, kTwoPiModulus);
}

// SunDistance: R = a (1 - e^2) / (1 + e cos nu).
//   Given: eccentricity e; trueAnomaly nu.   Returned: astronomical units.
template <class TReal>
inline TReal SunDistance(TReal eccentricity, TReal trueAnomaly)
{
    return kSemiMajorAxis * (1.0 - eccentricity * eccentricity) /
           (1.0 + eccentricity * Cos(trueAnomaly));
}

// HorizontalParallax: p = arcsin(sin P0) / R.
//   Given: distance R, astronomical units.   Returned: p.
//   Notes: the sine and arcsine are taken of the parallax at unit distance alone.
template <class TReal>
inline TReal HorizontalParallax(TReal distance)
{
    return ArcSin(Sin(TReal(kParallaxAtUnitDistance))) / distance;
}

// What the theory precomputes of a station (SunPos::TStation): its place relative to the
// Earth's centre.
struct TStationPlace {
    double Latitude;    // geodetic latitude phi
    double ReducedLat;  // the reduced (parametric) latitude u
    double RhoSinLat;   // distance from the equatorial plane, equatorial radii
    double RhoCosLat;   // distance from the Earth's axis, equatorial radii
};

// StationPlace: u = arctan(b/a tan phi), rho sin phi' and rho cos phi'.
//   Given: latitude phi; height h, metres.   Returned: the place.
//   Notes: the radius ratio b/a multiplies cos u just as it multiplies sin u.
inline TStationPlace StationPlace(double latitude, double height)
{
    TStationPlace place;
    place.Latitude = latitude;
    place.ReducedLat = ArcTan(kPolarToEquatorial * Tan(latitude));
    place.RhoSinLat =
        kPolarToEquatorial * Sin(place.ReducedLat) + (height / kEquatorialRadius) * Sin(latitude);
    place.RhoCosLat =
        kPolarToEquatorial * Cos(place.ReducedLat) + (height / kEquatorialRadius) * Cos(latitude);
    return place;
}

// Parallax: the diurnal parallax in declination,
// -p (rho sin phi' cos delta - rho cos phi' cos H sin delta).
//   Given: eccentricity e; trueAnomaly nu; hourAngle H; declination delta (geocentric);
//   station.   Returned: the correction of delta.
template <class TReal>
inline TReal Parallax(TReal eccentricity, TReal trueAnomaly, TReal hourAngle, TReal declination,
                      const TStationPlace& station)
{
    const TReal p = HorizontalParallax(SunDistance(eccentricity, trueAnomaly));
    return -p * (station.RhoSinLat * Cos(declination) -
                 station.RhoCosLat * Cos(hourAngle) * Sin(declination));
}

// A place in the horizontal system.
template <class TReal>
struct THorizontal {
    TReal Abscissa;          // X = cos H sin phi - tan delta cos phi
    TReal AzimuthFromSouth;  // positive towards west, [0, 2pi)
    TReal Elevation;         // geometric, no refraction, [-pi/2, pi/2]
};

// HorizontalCoords: the horizontal place of a body.
//   Given: hourAngle H; latitude phi; declination delta (topocentric).   Returned: the place.
//   Notes: the azimuth is formed up to the zenith itself: near it both of FullArcTan's
//   arguments become small together and their angle stays the azimuth.
template <class TReal>
inline THorizontal<TReal> HorizontalCoords(TReal hourAngle, TReal latitude, TReal declination)
{
    THorizontal<TReal> place;
    place.Abscissa = Cos(hourAngle) * Sin(latitude) - Tan(declination) * Cos(latitude);
    place.Elevation = ArcSin(Sin(latitude) * Sin(declination) +
                             Cos(latitude) * Cos(declination) * Cos(hourAngle));
    place.AzimuthFromSouth = FullArcTan(Sin(hourAngle), place.Abscissa);
    return place;
}

// AzimuthFromNorth: an azimuth from south (positive towards west) as one from north through
// east, in [0, 2pi).
template <class TReal>
inline TReal AzimuthFromNorth(TReal azimuthFromSouth)
{
    return FloatMod(azimuthFromSouth + kPi, kTwoPiModulus);
}

// ---- The whole computation ----

// Everything the theory computes for one instant.
template <class TReal>
struct TSunPlace {
    TReal JD, MeanLong, MeanAnomaly, Eccentricity, Obliquity, Node, Nutation;
    TReal TrueAnomaly, TrueLong, AppLong, RightAscension, Declination;  // geocentric
    TReal Sidereal, HourAngle, ParallaxDec, TopocentricDec;
    TReal Azimuth, Elevation;  // from north through east; geometric
};

// GeocentricPlace: the steps of SunAzEl from the Julian day to the local hour angle, which
// need nothing of the station but its longitude.
//   Given: jd, Julian day (UT) of the instant; dayFraction F of its day; longitude, east
//   positive; eccentricAnomaly(M, e), the solver of Kepler's equation (the iteration, or its
//   form in fixed steps).   Returned: the quantities up to HourAngle; the rest unset.
//   Notes: the hour angle stays the geocentric one: the parallax in right ascension is left out.
template <class TReal, class TKeplerSolver>
inline TSunPlace<TReal> GeocentricPlace(TReal jd, TReal dayFraction, double longitude,
                                        const TKeplerSolver& eccentricAnomaly)
{
    TSunPlace<TReal> s;
    s.JD = jd;
    const TSolarElements<TReal> el = SolarElements(jd, DeltaT(jd));
    s.MeanLong = el.MeanLong;
    s.MeanAnomaly = el.MeanAnomaly;
    s.Eccentricity = el.Eccentricity;
    s.Obliquity = el.Obliquity;
    s.Node = el.Node;
    s.Nutation = el.Nutation;

    const TReal eccentric = eccentricAnomaly(el.MeanAnomaly, el.Eccentricity);
    s.TrueAnomaly = TrueAnomalyOfEccentric(eccentric, el.Eccentricity);
    s.TrueLong = TrueLongitude(el.MeanLong, el.MeanAnomaly, s.TrueAnomaly);
    s.AppLong = ApparentLongitude(s.TrueLong, el.Node);
    s.RightAscension = RightAscension(s.AppLong, el.Obliquity);
    s.Declination = Declination(s.AppLong, el.Obliquity);

    s.Sidereal = SiderealTime(dayFraction, jd, el.Nutation, el.Obliquity);
    s.HourAngle = HourAngle(s.Sidereal, s.RightAscension, longitude);
    return s;
}

// TopocentricPlace: the remaining steps, the parallax and the horizontal place.
//   Given: s, as GeocentricPlace returns it; station.   Returned: s complete.
template <class TReal>
inline void TopocentricPlace(TSunPlace<TReal>& s, const TStationPlace& station)
{
    s.ParallaxDec = Parallax(s.Eccentricity, s.TrueAnomaly, s.HourAngle, s.Declination, station);
    s.TopocentricDec = s.Declination + s.ParallaxDec;

    const THorizontal<TReal> place =
        HorizontalCoords(s.HourAngle, TReal(station.Latitude), s.TopocentricDec);
    s.Elevation = place.Elevation;
    s.Azimuth = AzimuthFromNorth(place.AzimuthFromSouth);
}

// SunPlaceAt: the steps of SunAzEl from the Julian day on.
//   Given: as GeocentricPlace, and the station.   Returned: every quantity of the instant.
template <class TReal, class TKeplerSolver>
inline TSunPlace<TReal> SunPlaceAt(TReal jd, TReal dayFraction, const TStationPlace& station,
                                   double longitude, const TKeplerSolver& eccentricAnomaly)
{
    TSunPlace<TReal> s = GeocentricPlace(jd, dayFraction, longitude, eccentricAnomaly);
    TopocentricPlace(s, station);
    return s;
}

// GeocentricPlaceIterated: GeocentricPlace with SunAzEl's own solver of Kepler's equation, the
// iteration to the tolerance.   Returned: also keplerSteps, the steps it took.
inline TSunPlace<double> GeocentricPlaceIterated(double jd, double dayFraction, double longitude,
                                                 int& keplerSteps)
{
    return GeocentricPlace(jd, dayFraction, longitude,
                           [&keplerSteps](double meanAnomaly, double eccentricity) {
                               return EccentricAnomaly(meanAnomaly, eccentricity, keplerSteps);
                           });
}

// SunPlaceIterated: SunPlaceAt with the iteration to the tolerance.
//   Returned: also keplerSteps, the steps it took.
inline TSunPlace<double> SunPlaceIterated(double jd, double dayFraction,
                                          const TStationPlace& station, double longitude,
                                          int& keplerSteps)
{
    TSunPlace<double> s = GeocentricPlaceIterated(jd, dayFraction, longitude, keplerSteps);
    TopocentricPlace(s, station);
    return s;
}

}  // namespace SunPos::Theory

namespace SunPos {

// The values that the last call of SunAzEl computed on this thread (SunAzElMany leaves those
// of its last instant); every call overwrites all of them.
struct TKeptValues {
    uint16_t SunYear = 0, SunMonth = 0, SunDay = 0;  // calendar date of the instant
    double SunJD = 0;                                // Julian day, universal time
    double SunMeanLong = 0;                          // Sun's mean longitude L
    double SunMeanAnomaly = 0;                       // Sun's mean anomaly M
    double SunEccentricity = 0;                      // eccentricity e
    double SunObliquity = 0;                         // true obliquity of the ecliptic
    double SunNode = 0;                              // longitude of the Moon's ascending node
    double SunNutation = 0;                          // nutation in longitude
    double SunTrueAnomaly = 0;                       // true anomaly
    double SunTrueLong = 0;                          // true longitude
    double SunAppLong = 0;                           // apparent longitude
    double SunRA = 0;                                // geocentric right ascension
    double SunDec = 0;                               // topocentric declination (after the parallax)
    double SunSidereal = 0;                          // apparent sidereal time at Greenwich
    double SunHourAngle = 0;                         // local hour angle
    double SunParallaxDec = 0;                       // parallax in declination
    int SunKeplerSteps = 0;                          // iterations of Kepler's equation
};

const TKeptValues& LastKeptValues();

}  // namespace SunPos
