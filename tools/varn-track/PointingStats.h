// The pointing error of a tracking run: how far the antenna was from the Sun, over the records
// that have a Sun point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ephemeris/AngleUnits.h"
#include "panel/CoordFile.h"

namespace VarnTrack {

using AngleUnits::kRadiansPerDegree;

// The azimuth difference a - b, degrees, wrapped into -180..180.
inline double AzimuthDifference(double a, double b)
{
    const double difference = a - b;
    if (std::fabs(difference) <= 180.0) [[likely]]
        return difference;
    return std::remainder(difference, 360.0);
}

// The angle, degrees, whose haversine is `h`. The atan2 form keeps full precision near 0
// and near 180 degrees.
inline double AngleOfHaversine(double h)
{
    h = std::clamp(h, 0.0, 1.0);
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) / kRadiansPerDegree;
}

// Sums over the records with a Sun point of the errors antenna - Sun: the elevation
// difference, and the azimuth difference (wrapped into -180..180) times cos(Sun elevation),
// which is the error measured along the sky; all in degrees.
class TPointingStats {
public:
    void Add(const CoordFile::TTrackPoint& point)
    {
        ++FRecords;
        if (!point.HasSun)
            return;
        const double cosSunEl = std::cos(point.SunEl * kRadiansPerDegree);
        const double elError = point.AntennaEl - point.SunEl;
        const double azDifference = AzimuthDifference(point.AntennaAz, point.SunAz);
        const double azError = azDifference * cosSunEl;
        ++FSunRecords;
        FElSum += elError;
        FElSquares += elError * elError;
        FAzSum += azError;
        FAzSquares += azError * azError;

        // The separation by the haversine formula, which keeps its precision for small angles:
        // sin^2(sep/2) = sin^2(dEl/2) + cos(antenna el) cos(Sun el) sin^2(dAz/2). The largest
        // haversine is the largest separation: its angle is taken once, at the end.
        const double cosAntennaEl = std::cos(point.AntennaEl * kRadiansPerDegree);
        const double sinHalfEl = std::sin(0.5 * elError * kRadiansPerDegree);
        const double sinHalfAz = std::sin(0.5 * azDifference * kRadiansPerDegree);
        const double h = sinHalfEl * sinHalfEl + cosAntennaEl * cosSunEl * sinHalfAz * sinHalfAz;
        FMaxHaversine = std::max(FMaxHaversine, h);
    }

    std::size_t Records() const { return FRecords; }
    // Records with a Sun point; the statistics below need at least one.
    std::size_t SunRecords() const { return FSunRecords; }
    double ElMean() const { return FElSum / double(FSunRecords); }
    double ElRms() const { return std::sqrt(FElSquares / double(FSunRecords)); }
    double AzMean() const { return FAzSum / double(FSunRecords); }
    double AzRms() const { return std::sqrt(FAzSquares / double(FSunRecords)); }
    double MaxSeparation() const { return AngleOfHaversine(FMaxHaversine); }

private:
    std::size_t FRecords = 0;
    std::size_t FSunRecords = 0;
    double FElSum = 0, FElSquares = 0;
    double FAzSum = 0, FAzSquares = 0;
    double FMaxHaversine = 0;
};

}  // namespace VarnTrack
