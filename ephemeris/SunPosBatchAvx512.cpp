// SPDX-License-Identifier: GPL-3.0-or-later
// SunPlaces in 8 lanes. The build compiles this file alone for AVX-512 (CMakeLists.txt), so it
// instantiates nothing but the lanes' forms: an inline function on doubles compiled here
// could be taken by the linker for the rest of the program, which runs on any x86-64.
#include "ephemeris/SunPosBatch.h"

namespace SunPos::Batch {

bool SunPlacesIn8Lanes(const double* jds, const double* dayFractions, std::size_t count,
                       const Theory::TStationPlace& station, double longitude, double* azimuths,
                       double* elevations, bool* converged)
{
#if defined(VARN_HAS_LANES_8)
    SunPlacesInLanes<Lanes::TLanes<8>>(jds, dayFractions, count, station, longitude, azimuths,
                                       elevations, converged);
    return true;
#else
    (void)jds, (void)dayFractions, (void)count, (void)station, (void)longitude, (void)azimuths,
        (void)elevations, (void)converged;
    return false;
#endif
}

}  // namespace SunPos::Batch
