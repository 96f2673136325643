// SPDX-License-Identifier: GPL-3.0-or-later
// The antenna's offset from the Sun on the sky, the one definition behind the summary's
// statistics, the residual columns and the pointing model's observations.
//
// References: the signs are the term table's (pointing/PointingTerms.h): observed minus source,
// the azimuth difference times cos E.
#pragma once

namespace VarnTrack {

// AzimuthDifference: a - b wrapped into -180..180.
//   Given:    a, b   azimuths, degrees
//   Returned: the difference, degrees
double AzimuthDifference(double a, double b);

// The offset of the antenna from the Sun, observed minus source.
struct TSkyOffset {
    double Elevation;       // antenna minus Sun in elevation
    double Azimuth;         // antenna minus Sun in azimuth, wrapped into -180..180 degrees
    double CrossElevation;  // Azimuth times cos(Sun's elevation): the offset along the sky
    double CosSunEl;        // the cosine of the Sun's elevation, by which Azimuth was scaled
};

// SkyOffset: antenna minus Sun on the sky.
//   Given:    antennaAz, antennaEl  the antenna's direction, degrees
//             sunAz, sunEl          the Sun's direction, degrees
//             unitsPerDegree        the unit of the result (1 for degrees,
//                                   AngleUnits::kArcsecondsPerDegree for arcseconds)
//   Returned: the offset, in that unit
// Notes: the differences are formed in degrees and then scaled, so that every output that shows
// the offset in either unit gets the same bits from it.
TSkyOffset SkyOffset(double antennaAz, double antennaEl, double sunAz, double sunEl,
                     double unitsPerDegree);

}  // namespace VarnTrack
