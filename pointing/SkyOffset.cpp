// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/SkyOffset.h"

#include <cmath>

#include "ephemeris/AngleUnits.h"

namespace VarnTrack {

// Subtracts the Sun's direction from the antenna's, wrapping the azimuth difference in degrees
// before scaling it, then multiplies by the cosine of the Sun's elevation for the cross-elevation.
double AzimuthDifference(double a, double b)
{
    const double difference = a - b;
    if (std::fabs(difference) <= 180.0) [[likely]]
        return difference;
    // Subtracts the nearest whole number of turns: azimuths 359 and 1 differ by 358, which becomes
    // -2.
    return std::remainder(difference, 360.0);
}

TSkyOffset SkyOffset(double antennaAz, double antennaEl, double sunAz, double sunEl,
                     double unitsPerDegree)
{
    TSkyOffset offset;
    offset.CosSunEl = std::cos(sunEl * AngleUnits::kRadiansPerDegree);
    offset.Elevation = (antennaEl - sunEl) * unitsPerDegree;
    offset.Azimuth = AzimuthDifference(antennaAz, sunAz) * unitsPerDegree;
    offset.CrossElevation = offset.Azimuth * offset.CosSunEl;
    return offset;
}

}  // namespace VarnTrack
