// SPDX-License-Identifier: GPL-3.0-or-later
// The Sun's topocentric azimuth and elevation from a compact classical solar theory,
// valid from 1900 to 2100. The theory, its steps and the values of the last call:
// ephemeris/SunPosSteps.h.
//
// References: the theory's sources are named in ephemeris/SunPosSteps.h. JulianDay0 is the
// integer form 367 y - 7 (y + (m + 9) / 12) / 4 + 275 m / 9 + d + 1721013.5 of the US Naval
// Observatory's Almanac for Computers, valid from 1900 March 1 to 2100 February 28.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/DateTime.h"

namespace SunPos {

// The window program's station: latitude (north positive) and longitude (east positive) in
// degrees, height above sea level in metres. Only the window's settings (Station::LoadStation)
// write them and only the window reads them; every other caller passes a TStation.
extern double StationLat, StationLong, StationHeight;

// SunAzEl (the window's station): SunAzEl for the station of the three variables above.
void SunAzEl(TDateTime instant, double& azimuth, double& elevation);

// SunAzElMany (the window's station): SunAzElMany for the station of the variables above.
// Each result is SunAzEl's for its instant, bit for bit.
void SunAzElMany(const TDateTime* instants, std::size_t count, double* azimuths,
                 double* elevations);

// A station: geodetic latitude (north positive) and longitude (east positive), degrees; height
// above sea level, metres.
// clang-format off
struct TStation { double Latitude, Longitude, Height; };   // geodetic degrees, degrees, metres
// clang-format on

// SunAzEl: the Sun's topocentric place at one instant.
//   Given: station; instant, universal time (TDateTime, days).
//   Returned: azimuth (from north through east) and elevation (geometric, no refraction),
//   radians.
//   Notes: keeps the values of the computation for the calling thread (LastKeptValues).
void SunAzEl(const TStation& station, TDateTime instant, double& azimuth, double& elevation);

// SunAzElMany: SunAzEl for `count` instants at once, at the width of the machine's vector units.
//   Given: station; instants[count], universal time (TDateTime, days).
//   Returned: azimuths[count], elevations[count], radians; each within 1e-12 rad of SunAzEl's.
//   Notes: keeps no state of its own, so threads may call it at the same time; the values that
//   SunAzEl keeps are left as its last instant gives them, for the calling thread.
void SunAzElMany(const TStation& station, const TDateTime* instants, std::size_t count,
                 double* azimuths, double* elevations);

// x - y * Trunc(x / y): keeps the sign of x.
double FloatMod(double x, double y);
// The angle of the point (x, y) in [0, 2pi), ordinate first.
double FullArcTan(double y, double x);
// Julian day at 0h of a date between 1900-03-01 and 2100-02-28.
double JulianDay0(uint16_t year, uint8_t month, float day);
// Ephemeris time minus universal time, days, for a Julian day of universal time.
double DeltaT(double jd);

}  // namespace SunPos
