// SPDX-License-Identifier: GPL-3.0-or-later
// The theory of ephemeris/SunPosSteps.h for many instants at once, at the vector width of the
// machine it runs on: 8 lanes where it has AVX-512, 4 where it has AVX2, else one instant after
// the other.
#pragma once

#include <cstddef>

#include "ephemeris/SunPosSteps.h"

namespace SunPos::Batch {

// SunPlaces: the Sun's place for count instants.
//   Given: the instants as their Julian days (UT) and fractions of the day; the station and its
//   longitude (east positive).
//   Returned: the azimuths (from north through east) and elevations, radians, and for each
//   instant whether Kepler's equation converged within the fixed number of steps of the vector
//   form. An instant that did not converge must be computed again by SunAzEl's own iteration.
void SunPlaces(const double* jds, const double* dayFractions, std::size_t count,
               const Theory::TStationPlace& station, double longitude, double* azimuths,
               double* elevations, bool* converged);

// The same one instant after the other, by SunAzEl's own iteration (every instant converges).
void SunPlacesOneByOne(const double* jds, const double* dayFractions, std::size_t count,
                       const Theory::TStationPlace& station, double longitude, double* azimuths,
                       double* elevations, bool* converged);

// The same in 8 lanes (AVX-512) and in 4 (AVX2). Each returns false, having computed nothing,
// in a build that holds no such form; the caller checks that the machine has the instructions.
bool SunPlacesIn8Lanes(const double* jds, const double* dayFractions, std::size_t count,
                       const Theory::TStationPlace& station, double longitude, double* azimuths,
                       double* elevations, bool* converged);
bool SunPlacesIn4Lanes(const double* jds, const double* dayFractions, std::size_t count,
                       const Theory::TStationPlace& station, double longitude, double* azimuths,
                       double* elevations, bool* converged);

#if defined(VARN_HAS_LANES)
// SunPlacesInLanes: SunPlaces for lanes of type TLanes, TLanes::kCount instants at a time; the
// instants left over, fewer than a group, one by one.
//   Notes: the steps are all inlined into the loop (flatten), so that what depends on the station
//   alone (the sine and cosine of its latitude) is computed once, before the loop.
template <class TLanes>
[[gnu::flatten]] inline void
SunPlacesInLanes(const double* jds, const double* dayFractions, std::size_t count,
                 const Theory::TStationPlace& station, double longitude, double* azimuths,
                 double* elevations, bool* converged)
{
    constexpr std::size_t kLanes = TLanes::kCount;
    const Theory::TStationPlace place = station;  // not reread after each store of the results
    std::size_t first = 0;
    for (; first + kLanes <= count; first += kLanes) {
        Theory::TCondition<TLanes> done;
        const Theory::TSunPlace<TLanes> sun = Theory::SunPlaceAt(
            TLanes::Load(jds + first), TLanes::Load(dayFractions + first), place, longitude,
            [&done](TLanes meanAnomaly, TLanes eccentricity) {
                return Theory::EccentricAnomalyInSteps(meanAnomaly, eccentricity, done);
            });
        sun.Azimuth.Store(azimuths + first);
        sun.Elevation.Store(elevations + first);
        for (std::size_t i = 0; i < kLanes; ++i)
            converged[first + i] = done.Lane(i);
    }
    SunPlacesOneByOne(jds + first, dayFractions + first, count - first, place, longitude,
                      azimuths + first, elevations + first, converged + first);
}
#endif

}  // namespace SunPos::Batch
