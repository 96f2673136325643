// SPDX-License-Identifier: GPL-3.0-or-later
// The Sun's apparent topocentric azimuth and elevation from ERFA (the IAU's SOFA routines in C),
// for an instant of UTC and a station on the WGS84 ellipsoid: the Earth's barycentric and
// heliocentric position and velocity (eraEpv00), light time, annual and diurnal aberration,
// IAU 2006/2000A precession-nutation, the Earth rotation angle, topocentric parallax; polar
// motion and the TIO locator s' (eraSp00) where the Earth's orientation is given, else zero.
// No air: Refraction.h lifts the elevation for it.
//
// The chain is split where the motion changes: the Sun's geocentric apparent place depends on
// TT and moves about a degree a day, so TSunTrack interpolates it from a coarse grid; what
// depends on UT1 (the Earth's rotation, the station's parallax and diurnal aberration) it
// evaluates exactly for every record. What depends on the date alone (TAI-UTC and the day's
// length, TUtcDay) it works out once a day, and the station's geocentric position once: the
// same bits as ERFA's routines called afresh for every record.
//
// References: ERFA, the Essential Routines for Fundamental Astronomy (derived from the IAU's
// SOFA library): eraEpv00, eraApci13, eraXys06a, eraApio, eraPvtob, eraEra00 and eraAtioq. The IERS
// Conventions (2010), IERS Technical Note 36 (G. Petit and B. Luzum, eds.), for IAU 2006/2000A
// precession-nutation and the Earth rotation angle. SOFA Tools for Earth Attitude and SOFA
// Astrometry Tools (the IAU SOFA Board), for the chain from UTC to the observed place.
#pragma once

#include <erfa.h>

#include <array>
#include <cstdint>
#include <limits>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"

namespace PreciseSun {

// Status of a computation, as ERFA gives it.
inline constexpr int kStatusOk = 0;
// The result is given, but the year lies outside ERFA's leap-second table: before 1960, or
// more than five years after the table's release. TAI-UTC is ERFA's value for it all the same.
inline constexpr int kStatusDubiousYear = 1;
// No result: the instant is not a date (not finite, or outside the years 1 to 9999).
inline constexpr int kStatusBadDate = -1;

// The warning for kStatusDubiousYear.
inline constexpr const char* kDubiousYearWarning =
    "UTC outside ERFA's leap-second table (before 1960, or more than five years after the "
    "table's release): TT-UTC is ERFA's estimate";

// For --help: the station as the precise Sun reads it.
inline constexpr const char* kStationHelp =
    "StLat and StLong are geodetic latitude and longitude on the WGS84 ellipsoid, StHeight\n"
    "the height above it, metres; the geoid's undulation (tens of metres) is ignored: it\n"
    "moves the Sun by far less than a milliarcsecond.\n";

// The time scales of one instant, each as a two-part Julian date (days).
struct TTimeScales {
    double Tt1 = 0, Tt2 = 0;    // Terrestrial Time
    double Ut11 = 0, Ut12 = 0;  // UT1
};

// The Earth's orientation at one instant, as the IERS tabulates it (EarthOrientation.h).
struct TEarthOrientation {
    double Dut1 = 0;        // UT1-UTC, seconds
    double Xp = 0, Yp = 0;  // the pole's coordinates, radians
};

// What a station contributes to every instant, worked out once from SunPos::TStation (geodetic
// latitude and longitude on the WGS84 ellipsoid, degrees; height above it, metres): the station
// in ERFA's units, its geocentric position, and ERFA's CIRS-to-observed parameters (eraApio) for
// it with no air and no polar motion, the Earth rotation angle still to be set.
struct TObserver {
    SunPos::TStation Station{};
    double Longitude = 0, Latitude = 0;  // east positive, north positive, radians
    double Itrs[3] = {0, 0, 0};          // geocentric, terrestrial frame (eraGd2gc), metres
    double Tirs[3] = {0, 0, 0};          // the same with the pole at zero (eraPom00), metres
    eraASTROM Astrom{};
};

// UtcToTimeScales: the time scales of an instant of UTC, by ERFA's chain (eraDtf2d, eraUtcut1,
// eraUtctai, eraTaitt).
// Given:
//   utc      UTC as TDateTime (days since 1899-12-30 00:00; the integral part is the date, the
//            fraction's magnitude the time of day: a leap second cannot be written)
//   dut1     UT1-UTC, seconds
// Returned:
//   scales   TT and UT1
// Returns kStatusOk, kStatusDubiousYear or kStatusBadDate (scales untouched).
int UtcToTimeScales(TDateTime utc, double dut1, TTimeScales& scales);

// What ERFA's chain from UTC to TAI, TT and UT1 takes from the date alone, worked out once for
// a day: TAI-UTC at 0h, at 12h and at 0h the next day, and from them the day's length in UTC
// seconds (eraDtf2d), the jump at its end (a leap second: 86401 s in the day) and, before
// 1972, the drift of UTC's seconds against SI seconds (eraUtctai).
struct TUtcDay {
    double Date = std::numeric_limits<double>::quiet_NaN();  // TDateTime's integral part
    int Status = kStatusBadDate;  // the status of every instant of the day
    double Jd = 0;                // ERFA's quasi Julian date of 0h, days
    double Length = 0;            // UTC seconds in the day (eraDtf2d's divisor)
    double LeapScale = 0;         // (86400 + jump) / 86400, the jump in seconds
    double RateScale = 0;         // (86400 + drift a day) / 86400, the drift in seconds
    double Offset = 0;            // eraUtctai's 0h less the quasi date's big part, days
    double TaiMinusUtc = 0;       // at 0h, seconds
    double TaiMinusUtcDays = 0;   // the same, days
};

// MakeUtcDay: the day of an instant of UTC.
// Given:
//   utc      UTC as TDateTime; its integral part is the date
// Returned (function value):
//            the day's quantities (Status kStatusBadDate where ERFA takes no such date)
TUtcDay MakeUtcDay(TDateTime utc);

// DayTimeScales: UtcToTimeScales with the day's quantities worked out, the same bits.
// Given:
//   day      MakeUtcDay of the instant's date (another day's is not used)
//   utc      UTC as TDateTime
//   dut1     UT1-UTC, seconds
// Returned:
//   scales   TT and UT1
// Returns kStatusOk, kStatusDubiousYear or kStatusBadDate (scales untouched).
// Notes:
//   An instant whose time of day falls outside the day as ERFA divides it (a fraction that
//   would round to the next day) is left to UtcToTimeScales.
int DayTimeScales(const TUtcDay& day, TDateTime utc, double dut1, TTimeScales& scales);

// GeocentricSun: the Sun's geocentric apparent position in CIRS.
// Given:
//   tt1,tt2  TT as a two-part Julian date
// Returned:
//   sun      the position, au: its direction is where the Sun is seen from the Earth's centre
//            (light time, annual aberration, precession-nutation), its length the Sun's
//            geometric distance
void GeocentricSun(double tt1, double tt2, double sun[3]);

// MakeObserver: what a station contributes to every instant.
// Given:
//   station  geodetic latitude and longitude (WGS84), degrees; height above the ellipsoid, m
// Returned (function value):
//            the observer parameters
TObserver MakeObserver(const SunPos::TStation& station);

// TopocentricAzEl: the Sun's place as the station sees it, from its geocentric place.
// Given:
//   sun        the Sun's geocentric apparent position in CIRS, au (GeocentricSun)
//   ut11,ut12  UT1 as a two-part Julian date
//   observer   the station's parameters (MakeObserver)
// Returned:
//   azimuth    from north through east, radians in [0, 2pi)
//   elevation  geometric (no refraction), radians
void TopocentricAzEl(const double sun[3], double ut11, double ut12, const TObserver& observer,
                     double& azimuth, double& elevation);

// The same with polar motion: the pole's coordinates xp, yp and the TIO locator sp (radians)
// enter the station's place and the horizon (eraApio, eraPvtob) for this instant.
void TopocentricAzEl(const double sun[3], double ut11, double ut12, double xp, double yp, double sp,
                     const TObserver& observer, double& azimuth, double& elevation);

// SunAzEl: the whole chain afresh for one instant (UtcToTimeScales, GeocentricSun,
// TopocentricAzEl).
// Given:
//   utc        UTC as TDateTime
//   dut1       UT1-UTC, seconds
//   observer   the station's parameters (MakeObserver)
// Returned:
//   azimuth    from north through east, radians in [0, 2pi)   } unless the status is
//   elevation  geometric (no refraction), radians              } kStatusBadDate
// Returned (function value):
//              the status of UtcToTimeScales
int SunAzEl(TDateTime utc, double dut1, const TObserver& observer, double& azimuth,
            double& elevation);
// The same with the Earth's orientation at the instant: UT1-UTC, and the pole with s' (eraSp00
// at the instant's TT) where the pole is not zero.
int SunAzEl(TDateTime utc, const TEarthOrientation& orientation, const TObserver& observer,
            double& azimuth, double& elevation);

// The spacing of TSunTrack's grid of geocentric places, days of TT.
inline constexpr double kGridStep = 1.0 / 24;

// The same chain for a run of records at one station: the geocentric place is interpolated
// (four-point Lagrange) between grid points of TT spaced kGridStep, each computed once; records
// in any order are served, a run in time order computes a new grid point every kGridStep.
// Within 0.05 arcseconds of SunAzEl (some 1e-8 in the tests). One object per thread.
class TSunTrack {
public:
    // Given the station and UT1-UTC (seconds).
    TSunTrack(const SunPos::TStation& station, double dut1);

    // As SunAzEl for this station and UT1-UTC.
    int SunAzEl(TDateTime utc, double& azimuth, double& elevation);
    // As SunAzEl for this station with the Earth's orientation at the instant (the UT1-UTC
    // given to the constructor is not used).
    int SunAzEl(TDateTime utc, const TEarthOrientation& orientation, double& azimuth,
                double& elevation);

    // The time scales of an instant as UtcToTimeScales gives them, the day's quantities kept
    // from one record to the next.
    int TimeScales(TDateTime utc, double dut1, TTimeScales& scales);
    // The geocentric place at TT (two-part Julian date) as the track interpolates it, au.
    void InterpolatedSun(double tt1, double tt2, double sun[3]);

private:
    struct TNode {
        int64_t Index = INT64_MIN;  // grid index: TT = J2000 + Index * kGridStep
        double Sun[3] = {0, 0, 0};
    };
    // The geocentric place at grid point `index`, computed on first use.
    const TNode& Node(int64_t index);

    TObserver FObserver;
    double Dut1;
    TUtcDay FDay;                 // the day of the last record
    std::array<TNode, 8> FNodes;  // a grid point's place lives at index modulo 8
};

}  // namespace PreciseSun
