// The theory over many instants in one loop that the compiler vectorises against glibc's
// vector maths library (libmvec). The build compiles this file alone with the options that
// allow it (see CMakeLists.txt): no errno and no trapping from the maths functions, and sin and
// cos taken as plain calls so that their vector forms are used instead of a combined sincos.
#include "ephemeris/SunPosBatch.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
// libmvec's vector forms of the functions the theory calls. glibc declares them only for
// -ffast-math, which would also let the compiler rewrite the formulas.
extern "C" {
__attribute__((simd("notinbranch"), const)) double sin(double) noexcept;
__attribute__((simd("notinbranch"), const)) double cos(double) noexcept;
__attribute__((simd("notinbranch"), const)) double tan(double) noexcept;
__attribute__((simd("notinbranch"), const)) double atan(double) noexcept;
__attribute__((simd("notinbranch"), const)) double atan2(double, double) noexcept;
}
// One version of the loop for each vector width: AVX-512 (8 lanes), AVX2 (4), SSE2 (2). The
// machine's features choose one when the program starts.
#define VARN_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
#define VARN_VECTOR_LOOP _Pragma("omp simd")
#else
#define VARN_VECTOR_CLONES
#define VARN_VECTOR_LOOP
#endif

namespace SunPos::Batch {

namespace {

// Kepler's equation in a fixed number of steps, as a vector cannot leave its loop lane by
// lane: each lane takes the steps of the iteration until its own step is within the
// tolerance and then keeps its value, so it ends where the iteration ends. With e below 0.0168
// the changes of the steps are at most 0.0168, 2.8e-4, 4.7e-6 and 7.9e-8 rad, so 4 steps reach
// the tolerance; a lane that needs more (not a number) reports that it has not converged.
struct TFixedStepKepler {
    static constexpr int kSteps = 4;

    double operator()(double meanAnomaly, double eccentricity, int& steps, bool& converged) const
    {
        double eccentric = meanAnomaly;
        steps = 0;
        converged = false;
        for (int i = 0; i < kSteps; ++i) {
            const double next = Theory::KeplerStep(meanAnomaly, eccentricity, eccentric);
            const bool active = !converged;
            converged = converged | Theory::KeplerConverged(next, eccentric);
            eccentric = active ? next : eccentric;
            steps += active;
        }
        return eccentric;
    }
};

}  // namespace

VARN_VECTOR_CLONES
void SunPlaces(const double* jds, const double* dayFractions, std::size_t count,
               const Theory::TStationPlace& station, double longitude, double* azimuths,
               double* elevations, bool* converged)
{
    const Theory::TStationPlace place = station;
    VARN_VECTOR_LOOP
    for (std::size_t i = 0; i < count; ++i) {
        const Theory::TSunPlace sun =
            Theory::SunPlaceAt(jds[i], dayFractions[i], place, longitude, TFixedStepKepler{});
        azimuths[i] = sun.FAzimuth;
        elevations[i] = sun.FElevation;
        converged[i] = sun.FKeplerConverged;
    }
}

}  // namespace SunPos::Batch
