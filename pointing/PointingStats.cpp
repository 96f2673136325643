// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/PointingStats.h"

#include <algorithm>
#include <cmath>

#include "ephemeris/AngleUnits.h"

namespace VarnTrack {

using AngleUnits::kRadiansPerDegree;

// The atan2 form keeps full precision near 0 and near 180 degrees.
double AngleOfHaversine(double h)
{
    h = std::clamp(h, 0.0, 1.0);
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) / kRadiansPerDegree;
}

TPointErrors PointErrors(const CoordFile::TTrackPoint& point)
{
    if (!point.HasSun)
        return {};
    const TSkyOffset offset =
        SkyOffset(point.AntennaAz, point.AntennaEl, point.SunAz, point.SunEl, 1.0);
    const double elError = offset.Elevation, azDifference = offset.Azimuth;

    // The separation by the haversine formula, which keeps its precision for small angles:
    // sin^2(sep/2) = sin^2(dEl/2) + cos(antenna el) cos(Sun el) sin^2(dAz/2). The largest
    // haversine is the largest separation: its angle is taken once, at the end.
    const double cosAntennaEl = std::cos(point.AntennaEl * kRadiansPerDegree);
    const double sinHalfEl = std::sin(0.5 * elError * kRadiansPerDegree);
    const double sinHalfAz = std::sin(0.5 * azDifference * kRadiansPerDegree);
    const double h = sinHalfEl * sinHalfEl + cosAntennaEl * offset.CosSunEl * sinHalfAz * sinHalfAz;
    return {true, elError, offset.CrossElevation, h};
}

void TPointingStats::Add(const TPointErrors& errors)
{
    ++FRecords;
    if (!errors.HasSun)
        return;
    ++FSunRecords;
    FElSum += errors.El;
    FElSquares += errors.El * errors.El;
    FAzSum += errors.Az;
    FAzSquares += errors.Az * errors.Az;
    FMaxHaversine = std::max(FMaxHaversine, errors.Haversine);
}

double TPointingStats::ElMean() const
{
    return FElSum / double(FSunRecords);
}

double TPointingStats::ElRms() const
{
    return std::sqrt(FElSquares / double(FSunRecords));
}

double TPointingStats::AzMean() const
{
    return FAzSum / double(FSunRecords);
}

double TPointingStats::AzRms() const
{
    return std::sqrt(FAzSquares / double(FSunRecords));
}

double TPointingStats::MaxSeparation() const
{
    return AngleOfHaversine(FMaxHaversine);
}

}  // namespace VarnTrack
