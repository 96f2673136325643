// SPDX-License-Identifier: GPL-3.0-or-later
// The Sun's topocentric azimuth and elevation from a compact classical solar theory,
// valid from 1900 to 2100. The theory, its steps and the values of the last call:
// ephemeris/SunPosSteps.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/DateTime.h"

namespace SunPos {

// The station: latitude (north positive) and longitude (east positive) in degrees,
// height above sea level in metres.
extern double StationLat, StationLong, StationHeight;

// Given an instant of universal time, returns the Sun's azimuth (from north through east)
// and elevation, radians.
void SunAzEl(TDateTime instant, double& azimuth, double& elevation);

// The same for `count` instants at once, at the width of the machine's vector units: each
// result SunAzEl's for its instant, bit for bit. Keeps no state of its own, so threads
// may call it at the same time; the values that SunAzEl keeps are left as its last instant
// gives them, for the calling thread.
void SunAzElMany(const TDateTime* instants, std::size_t count, double* azimuths,
                 double* elevations);

// x - y * Trunc(x / y): keeps the sign of x.
double FloatMod(double x, double y);
// The angle of the point (x, y) in [0, 2pi), ordinate first.
double FullArcTan(double y, double x);
// Julian day at 0h of a date between 1900-03-01 and 2100-02-28.
double JulianDay0(uint16_t year, uint8_t month, float day);
// Ephemeris time minus universal time, days, for a Julian day of universal time.
double DeltaT(double jd);

}  // namespace SunPos
