// SPDX-License-Identifier: GPL-3.0-or-later
// make-sample: writes a coordinate file of a Sun-tracking run as the station records it, for
// trying the program out and for tests. The run starts on 12 June 2005 at 10:30 local time
// (zone 3) at the station of samples/VARNL.INI and lasts two hours, one record a second.
// The antenna follows the Sun a little late, with the pointing noise and the slow wander of
// a real mount. The result is the same on every machine.
//
// With --terms or --noise the antenna instead follows the Sun exactly through a mount with
// the given pointing faults (the mount's exact geometry, no lag, no wander), with Gaussian
// noise of ARCSEC on the sky in elevation and in cross-elevation: runs of known truth for the
// pointing model. With --noise-correlation R the noise of each axis is an AR(1) sequence whose
// correlation from one record to the next is R (a servo's oscillation, wind), of the same
// sigma.
//
//   make-sample [--terms IA=30,AN=-12,...] [--noise ARCSEC] [--noise-correlation R]
//               [--start YYYYMMDD-HHMM]
//               [--seconds N] [--lat DEG] [--long DEG] [--height M] [--zone HOURS]
//               [--ephemeris theory|precise] [FILE]
//
// FILE defaults to the start's name, 20050612-1030.CRD, in the current directory. --start is
// local time in the zone; the station's latitude, longitude and height default to those of
// samples/VARNL.INI, the zone to 3, the run to 7200 s. The Sun is the window program's theory,
// or with --ephemeris precise ERFA's precise Sun as varn-track computes it (the clock less the
// zone as UTC, UT1-UTC 0, no air).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "pointing/MountGeometry.h"
#include "sky/PreciseSun.h"

namespace {

constexpr double kArcsecToRad = std::numbers::pi / (180.0 * 3600.0);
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

struct TOptions {
    double Latitude = 55.75, Longitude = 37.62, Height = 150;
    int Zone = 3;
    int RunSeconds = 2 * 3600;
    std::string Start = "20050612-1030";
    bool Precise = false;            // ERFA's precise Sun in place of the theory
    bool Mount = false;              // follow the Sun through a mount with Faults and NoiseArcsec
    VarnTrack::TMountFaults Faults;  // radians
    double NoiseArcsec = 0;
    double NoiseCorrelation = 0;  // lag-one, -1 < R < 1
    std::string Path;
};

bool ParseNumber(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end && std::isfinite(value);
}

bool ParseInteger(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

// "IA=30,AN=-12": terms in arcseconds.
bool ParseTerms(std::string_view text, VarnTrack::TMountFaults& faults)
{
    while (true) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return false;
        bool known = false;
        for (VarnTrack::TTerm term : VarnTrack::kAllTerms) {
            double arcsec;
            if (VarnTrack::TermName(term) == item.substr(0, equals)) {
                if (!ParseNumber(item.substr(equals + 1), arcsec))
                    return false;
                faults[term] = arcsec * kArcsecToRad;
                known = true;
            }
        }
        if (!known)
            return false;
        if (comma == text.size())
            return true;
        text.remove_prefix(comma + 1);
    }
}

// The start "YYYYMMDD-HHMM" as a local date and time.
bool ParseStart(const std::string& text, TDateTime& local)
{
    int year, month, day, hour, minute;
    if (text.size() != 13 || text[8] != '-' ||
        !ParseInteger(std::string_view(text).substr(0, 4), year) ||
        !ParseInteger(std::string_view(text).substr(4, 2), month) ||
        !ParseInteger(std::string_view(text).substr(6, 2), day) ||
        !ParseInteger(std::string_view(text).substr(9, 2), hour) ||
        !ParseInteger(std::string_view(text).substr(11, 2), minute))
        return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, 0, 0, time))
        return false;
    local = date + time;
    return true;
}

bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.Path.empty())
                return false;
            options.Path = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string_view value = argv[++i];
        bool valid = false;
        if (arg == "--terms") {
            valid = ParseTerms(value, options.Faults);
            options.Mount = true;
        } else if (arg == "--noise") {
            valid = ParseNumber(value, options.NoiseArcsec) && options.NoiseArcsec >= 0;
            options.Mount = true;
        } else if (arg == "--noise-correlation") {
            valid = ParseNumber(value, options.NoiseCorrelation) &&
                    std::fabs(options.NoiseCorrelation) < 1;
            options.Mount = true;
        } else if (arg == "--start") {
            options.Start = value;
            TDateTime local;
            valid = ParseStart(options.Start, local);
        } else if (arg == "--seconds") {
            valid = ParseInteger(value, options.RunSeconds) && options.RunSeconds > 0;
        } else if (arg == "--lat") {
            valid = ParseNumber(value, options.Latitude) && std::fabs(options.Latitude) <= 90;
        } else if (arg == "--long") {
            valid = ParseNumber(value, options.Longitude);
        } else if (arg == "--height") {
            valid = ParseNumber(value, options.Height);
        } else if (arg == "--ephemeris") {
            valid = value == "theory" || value == "precise";
            options.Precise = value == "precise";
        } else if (arg == "--zone") {
            valid = ParseInteger(value, options.Zone) && std::abs(options.Zone) <= 14;
        }
        if (!valid) {
            std::fprintf(stderr, "make-sample: bad option %s %s\n", argv[i - 1], argv[i]);
            return false;
        }
    }
    if (options.Path.empty())
        options.Path = options.Start + ".CRD";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: make-sample [--terms IA=30,AN=-12,...] [--noise ARCSEC] "
                             "[--noise-correlation R] [--start YYYYMMDD-HHMM] [--seconds N] [--lat "
                             "DEG] [--long DEG] "
                             "[--height M] [--zone HOURS] [--ephemeris theory|precise] "
                             "[FILE]\n");
        return 2;
    }
    const std::string& path = options.Path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }

    SunPos::StationLat = options.Latitude;
    SunPos::StationLong = options.Longitude;
    SunPos::StationHeight = options.Height;
    TDateTime startLocal = 0;
    ParseStart(options.Start, startLocal);
    const TDateTime startUniversal = startLocal - options.Zone / 24.0;

    // The Sun at an instant of universal time, radians: the theory's or the precise track's;
    // false for an instant that is no date.
    std::optional<PreciseSun::TSunTrack> precise;
    if (options.Precise)
        precise.emplace(PreciseSun::TStation{options.Longitude * kRadiansPerDegree,
                                             options.Latitude * kRadiansPerDegree, options.Height},
                        0.0);
    const auto sunAt = [&](TDateTime instant, double& azimuth, double& elevation) {
        if (precise)
            return precise->SunAzEl(instant, azimuth, elevation) != PreciseSun::kStatusBadDate;
        SunPos::SunAzEl(instant, azimuth, elevation);
        return true;
    };

    std::mt19937 engine(20050612);
    // The mount's noise, arcseconds: each axis's AR(1) sequence, started in its steady state.
    const double innovation = std::sqrt(1.0 - options.NoiseCorrelation * options.NoiseCorrelation);
    double noiseEl = 0, noiseXel = 0;
    for (int t = 0; t < options.RunSeconds; ++t) {
        double sunAz, sunEl, aimAz, aimEl;
        if (!sunAt(startUniversal + t / 86400.0, sunAz, sunEl) ||
            !sunAt(startUniversal + (t - kLagSeconds) / 86400.0, aimAz, aimEl)) {
            std::fprintf(stderr, "make-sample: the run goes past the calendar's end\n");
            std::fclose(out);
            return 1;
        }
        if (options.Mount) {
            // The encoders of the faulty mount on the Sun, with the noise on the sky.
            const VarnTrack::TAzEl encoders =
                VarnTrack::EncoderReadings({sunAz, sunEl}, options.Faults);
            const double r = t > 0 ? options.NoiseCorrelation : 0.0;
            const double scale = t > 0 ? innovation : 1.0;
            noiseEl = r * noiseEl + scale * options.NoiseArcsec * Gaussian(engine);
            noiseXel = r * noiseXel + scale * options.NoiseArcsec * Gaussian(engine);
            const double antennaEl = encoders.El + noiseEl * kArcsecToRad;
            const double antennaAz = encoders.Az + noiseXel * kArcsecToRad / std::cos(sunEl);
            // The beam is off the Sun by the noise alone.
            const double offDegrees = std::hypot(noiseEl, noiseXel) / 3600.0;
            const double level =
                std::exp(-offDegrees * offDegrees / (kBeamWidthDegrees * kBeamWidthDegrees));
            // Nine decimals of a radian (0.0002 arcseconds), so the terms are not lost in
            // the rounding.
            std::fprintf(out, "%d %.4f %.9f %.9f\r\n", t, level, antennaAz, antennaEl);
            continue;
        }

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
