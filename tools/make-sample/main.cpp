// make-sample: writes a coordinate file of a Sun-tracking run as the station records it, for
// trying the program out and for tests. The run starts on 12 June 2005 at 10:30 local time
// (zone 3) at the station of samples/VARNL.INI and lasts two hours, one record a second.
// The antenna follows the Sun a little late, with the pointing noise and the slow wander of
// a real mount. The result is the same on every machine.
//
//   make-sample [FILE]        FILE defaults to 20050612-1030.CRD in the current directory
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"

namespace {

constexpr double kLatitude = 55.75, kLongitude = 37.62, kHeight = 150;
constexpr int kZone = 3;
constexpr int kRunSeconds = 2 * 3600;
constexpr double kLagSeconds = 2.0;      // the mount's servo trails the Sun
constexpr double kNoiseDegrees = 0.015;  // pointing jitter, one sigma
constexpr double kWanderDegrees = 0.04;  // slow wander of the mount
constexpr double kWanderPeriodSeconds = 900.0;
constexpr double kBeamWidthDegrees = 0.5;  // the receiver's level falls off with error
using AngleUnits::kRadiansPerDegree;

// A normal deviate from the portable engine (the standard distributions differ between
// libraries, the engine does not).
double Gaussian(std::mt19937& engine)
{
    const double u1 = (engine() + 1.0) / 4294967297.0;
    const double u2 = engine() / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: make-sample [FILE]\n");
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "20050612-1030.CRD";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }

    SunPos::StationLat = kLatitude;
    SunPos::StationLong = kLongitude;
    SunPos::StationHeight = kHeight;
    TDateTime startLocal = 0, startTime = 0;
    TryEncodeDate(2005, 6, 12, startLocal);
    TryEncodeTime(10, 30, 0, 0, startTime);
    const TDateTime startUniversal = startLocal + startTime - kZone / 24.0;

    std::mt19937 engine(20050612);
    for (int t = 0; t < kRunSeconds; ++t) {
        double sunAz, sunEl;
        SunPos::SunAzEl(startUniversal + t / 86400.0, sunAz, sunEl);
        double aimAz, aimEl;
        SunPos::SunAzEl(startUniversal + (t - kLagSeconds) / 86400.0, aimAz, aimEl);

        const double phase = 2.0 * std::numbers::pi * t / kWanderPeriodSeconds;
        const double errorEl = kWanderDegrees * std::sin(phase) + kNoiseDegrees * Gaussian(engine);
        const double errorAz =
            kWanderDegrees * std::cos(0.7 * phase) + kNoiseDegrees * Gaussian(engine);
        const double antennaEl = aimEl + errorEl * kRadiansPerDegree;
        const double antennaAz = aimAz + errorAz * kRadiansPerDegree / std::cos(aimEl);

        // The received level: the Sun in the beam, reduced by the pointing error.
        const double offEl = (antennaEl - sunEl) / kRadiansPerDegree;
        const double offAz = (antennaAz - sunAz) / kRadiansPerDegree * std::cos(sunEl);
        const double level =
            std::exp(-(offEl * offEl + offAz * offAz) / (kBeamWidthDegrees * kBeamWidthDegrees));
        std::fprintf(out, "%d %.4f %.6f %.6f\r\n", t, level, antennaAz, antennaEl);
    }
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
