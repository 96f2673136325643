// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing error of a tracking run: how far the antenna was from the Sun, over the records
// that have a Sun point.
//
// References: the separation by the haversine formula, R. W. Sinnott, "Virtues of the
// Haversine", Sky and Telescope 68 (2), 159 (1984). The errors are those of pointing/SkyOffset.h.
#pragma once

#include <cstddef>

#include "pointing/SkyOffset.h"
#include "recording/CoordFile.h"

namespace VarnTrack {

// One record's errors antenna - Sun, degrees, as TPointingStats sums them (SkyOffset), and the
// haversine of its separation from the Sun. Without a Sun point only the record counts.
struct TPointErrors {
    bool HasSun = false;
    double El = 0, Az = 0, Haversine = 0;
};

TPointErrors PointErrors(const CoordFile::TTrackPoint& point);

// The angle, degrees, whose haversine (TPointErrors::Haversine) is `h`.
double AngleOfHaversine(double h);

// Sums over the records with a Sun point of the errors antenna - Sun: the elevation
// difference, and the azimuth difference (wrapped into -180..180) times cos(Sun elevation),
// which is the error measured along the sky; all in degrees.
class TPointingStats {
public:
    void Add(const CoordFile::TTrackPoint& point) { Add(PointErrors(point)); }
    // The sums depend on the order of the records: each is added in the file's order.
    void Add(const TPointErrors& errors);

    std::size_t Records() const { return FRecords; }
    // Records with a Sun point; the statistics below need at least one.
    std::size_t SunRecords() const { return FSunRecords; }
    double ElMean() const;
    double ElRms() const;
    double AzMean() const;
    double AzRms() const;
    double MaxSeparation() const;

private:
    std::size_t FRecords = 0;
    std::size_t FSunRecords = 0;
    double FElSum = 0, FElSquares = 0;
    double FAzSum = 0, FAzSquares = 0;
    double FMaxHaversine = 0;
};

}  // namespace VarnTrack
