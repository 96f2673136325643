// The steps of the solar ephemeris, one function per concept, in the order in which SunAzEl
// applies them, and the values that its last call kept. Angles are radians unless a comment
// says otherwise. The ephemeris itself needs none of this from outside; tests read it.
#pragma once

#include <cstdint>

#include "ephemeris/Angle.h"
#include "ephemeris/SunPos.h"

namespace SunPos {

// ---- The arcsine (the other operations on angles are in ephemeris/Angle.h) ----

// The arcsine of x, radians in [-pi/2, pi/2], formed as atan2(x, sqrt(1 - x^2)). x is clamped
// to [-1, 1] first: at the zenith rounding can push the elevation's sine just above 1.
double ArcSin(double x);
// The same as an angle: its sine is the clamped x, its cosine sqrt(1 - x^2).
TAngle ArcSinAngle(double x);

// ---- The apparent geocentric place ----

// Julian centuries of ephemeris time from the epoch JD 2415020.0 (1900 January 0.5), given the
// Julian day in universal time and ephemeris minus universal time in days.
double EphemerisCenturies(double jd, double deltaT);

// The Sun's mean elements, the Moon's node and nutation at one instant.
struct TSolarElements {
    TAngle FMeanLong;      // Sun's mean longitude L
    TAngle FMeanAnomaly;   // Sun's mean anomaly M
    double FEccentricity;  // eccentricity e of the Earth's orbit, no unit
    TAngle FObliquity;     // true obliquity of the ecliptic, nutation included
    TAngle FNode;          // longitude of the Moon's ascending node; negative after 1900
    double FNutation;      // nutation in longitude
};

// The elements for a Julian day in universal time and ephemeris minus universal time in days.
// The angles are reduced by FloatMod in degrees, so they keep the sign of their polynomial.
TSolarElements SolarElements(double jd, double deltaT);

// Given the mean anomaly and the eccentricity, solves Kepler's equation by fixed-point
// iteration to 1e-6 rad and returns the true anomaly in [0, 4pi), not reduced. keplerSteps
// receives the number of iterations.
TAngle TrueAnomaly(const TAngle& meanAnomaly, double eccentricity, int& keplerSteps);

// The Sun's true longitude: mean longitude + true anomaly - mean anomaly, not reduced.
TAngle TrueLongitude(const TAngle& meanLong, const TAngle& meanAnomaly, const TAngle& trueAnomaly);

// The apparent longitude: the true longitude corrected for aberration and nutation, given the
// longitude of the Moon's node.
TAngle ApparentLongitude(const TAngle& trueLong, const TAngle& node);

// Right ascension in [0, 2pi) of a point on the ecliptic at apparent longitude appLong.
TAngle RightAscension(const TAngle& appLong, const TAngle& obliquity);

// Declination in [-pi/2, pi/2] of a point on the ecliptic at apparent longitude appLong.
TAngle Declination(const TAngle& appLong, const TAngle& obliquity);

// ---- The station's view ----

// Apparent sidereal time at Greenwich, not reduced (up to a little over 4pi), given the
// fraction of the day in universal time, the Julian day, the nutation in longitude and the
// true obliquity.
double SiderealTime(double dayFraction, double jd, double nutation, const TAngle& obliquity);

// The local hour angle in (-2pi, 2pi), given the sidereal time at Greenwich, the right
// ascension and the station's longitude (east positive); negative when their sum is.
// localSidereal is the sidereal time plus the longitude, with its sine and cosine.
TAngle HourAngle(double sidereal, const TAngle& rightAscension, double longitude,
                 const TAngle& localSidereal);

// The Sun's distance in astronomical units, given the eccentricity and the true anomaly.
double SunDistance(double eccentricity, const TAngle& trueAnomaly);

// The Sun's horizontal parallax, radians, at a distance in astronomical units.
double HorizontalParallax(double distance);

// A station's geodetic latitude and its place relative to the Earth's centre.
struct TStationPlace {
    TAngle FLatitude;    // geodetic latitude
    double FReducedLat;  // the reduced (parametric) latitude u, radians
    double FRhoSinLat;   // distance from the equatorial plane, equatorial radii
    double FRhoCosLat;   // distance from the Earth's axis, equatorial radii
};

// The place of a station at a geodetic latitude (radians) and a height (metres).
TStationPlace StationPlace(double latitude, double height);

// The diurnal parallax in declination, radians, given the eccentricity, the true anomaly, the
// hour angle, the geocentric declination and the station.
double Parallax(double eccentricity, const TAngle& trueAnomaly, const TAngle& hourAngle,
                const TAngle& declination, const TStationPlace& station);

// A place in the horizontal system.
struct THorizontal {
    double FAbscissa;          // cos H sin(lat) - tan(dec) cos(lat), the azimuth's abscissa
    double FAzimuthFromSouth;  // from south, positive towards west, [0, 2pi)
    double FElevation;         // geometric, no refraction, [-pi/2, pi/2]
};

// Horizontal coordinates from the hour angle, the station's latitude and the topocentric
// declination. The azimuth is formed up to the zenith itself, where any value may come out.
THorizontal HorizontalCoords(const TAngle& hourAngle, const TAngle& latitude,
                             const TAngle& declination);

// ---- What the last call kept ----

// The values that the last call of SunAzEl computed; every call overwrites all of them.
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
