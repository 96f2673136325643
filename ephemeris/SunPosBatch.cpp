// SPDX-License-Identifier: GPL-3.0-or-later
// SunPlaces: the widest form of the loop that both the build and the machine have.
#include "ephemeris/SunPosBatch.h"

namespace SunPos::Batch {

// Chooses on each call the widest vector form that both processor and build offer, else the scalar
// loop, which also serves the vector forms for their leftover instants.
void SunPlaces(const double* jds, const double* dayFractions, std::size_t count,
               const Theory::TStationPlace& station, double longitude, double* azimuths,
               double* elevations, bool* converged)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is tested first, so && keeps AVX-512 instructions from running where they
    // would fault; a false return has written nothing, so the next form starts afresh.
    if (__builtin_cpu_supports("avx512f") &&
        SunPlacesIn8Lanes(jds, dayFractions, count, station, longitude, azimuths, elevations,
                          converged))
        return;
    if (__builtin_cpu_supports("avx2") &&
        SunPlacesIn4Lanes(jds, dayFractions, count, station, longitude, azimuths, elevations,
                          converged))
        return;
#endif
    SunPlacesOneByOne(jds, dayFractions, count, station, longitude, azimuths, elevations,
                      converged);
}

// Takes the tail of SunPlacesInLanes: 19 instants in 8 lanes leave 3 for here, and a count of 0
// writes nothing.
void SunPlacesOneByOne(const double* jds, const double* dayFractions, std::size_t count,
                       const Theory::TStationPlace& station, double longitude, double* azimuths,
                       double* elevations, bool* converged)
{
    for (std::size_t i = 0; i < count; ++i) {
        // SunPlaceIterated needs somewhere to put its step count, which is dropped here.
        int keplerSteps = 0;
        const Theory::TSunPlace<double> sun =
            Theory::SunPlaceIterated(jds[i], dayFractions[i], station, longitude, keplerSteps);
        azimuths[i] = sun.Azimuth;
        elevations[i] = sun.Elevation;
        converged[i] = true;
    }
}

}  // namespace SunPos::Batch
