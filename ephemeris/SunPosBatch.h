// The vectorised loop of SunAzElMany: the theory of ephemeris/SunPosSteps.h for many instants
// at once, at the vector width of the machine it runs on.
#pragma once

#include <cstddef>

#include "ephemeris/SunPosSteps.h"

namespace SunPos::Batch {

// Given: count instants as their Julian days (UT) and fractions of the day; the station and its
// longitude (east positive). Returned: the azimuths (from north through east) and elevations,
// radians, and for each instant whether Kepler's equation converged within the fixed number of
// steps of the vector form. An instant that did not converge must be computed again by
// SunAzEl's own iteration.
void SunPlaces(const double* jds, const double* dayFractions, std::size_t count,
               const Theory::TStationPlace& station, double longitude, double* azimuths,
               double* elevations, bool* converged);

}  // namespace SunPos::Batch
