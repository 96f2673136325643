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
//   make-sample [--terms IA=30,AN=-12,HASA2=5,...] [--noise ARCSEC] [--noise-correlation R]
//               [--start YYYYMMDD-HHMM] [--seconds N] [--lat DEG] [--long DEG] [--height M] [--zone HOURS]
//               [--ephemeris theory|precise] [--seed N] [FILE]
//
// FILE defaults to the start's name, 20050612-1030.CRD, in the current directory. --start is
// local time in the zone; the station's latitude, longitude and height default to those of
// samples/VARNL.INI, the zone to 3, the run to 7200 s. The Sun is the window program's theory,
// or with --ephemeris precise ERFA's precise Sun as varn-track computes it (the clock less the
// zone as UTC, UT1-UTC 0, no air).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ephemeris/AngleUnits.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "pointing/MountGeometry.h"
#include "pointing/PointingModel.h"
#include "recording/CoordFile.h"
#include "sky/PreciseSun.h"
#include "track/TrackOptionTable.h"

namespace {

constexpr double kArcsecToRad = AngleUnits::kRadiansPerArcsecond;
constexpr double kLagSeconds = 2.0;      // the mount's servo trails the Sun
constexpr double kNoiseDegrees = 0.015;  // pointing jitter, one sigma
constexpr double kWanderDegrees = 0.04;  // slow wander of the mount
constexpr double kWanderPeriodSeconds = 900.0;
constexpr double kBeamWidthDegrees = 0.5;  // the receiver's level falls off with error
using AngleUnits::kRadiansPerDegree;
constexpr const char* kSampleStart = "20050612-1030";
constexpr std::uint32_t kSampleSeed = 20050612;  // the committed sample's noise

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
    std::string Start = kSampleStart;
    bool Precise = false;            // ERFA's precise Sun in place of the theory
    bool Mount = false;              // follow the Sun through a mount with Faults and NoiseArcsec
    VarnTrack::TMountFaults Faults;  // radians
    double NoiseArcsec = 0;
    double NoiseCorrelation = 0;        // lag-one, -1 < R < 1
    std::optional<std::uint32_t> Seed;  // none: SeedOfStart
    std::string Path;
};

// "IA=30,AN=-12": terms in arcseconds, each named once.
bool ParseTermValues(const std::string& text, VarnTrack::TMountFaults& faults, std::string& reason)
{
    std::string names;
    std::vector<double> values;
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            reason = "takes NAME=ARCSEC for each term, not " + VarnTrack::Quoted(item);
            return false;
        }
        double arcsec;
        std::string numberReason;
        if (!VarnTrack::ParseNumberOption(item.substr(equals + 1), arcsec, numberReason)) {
            reason =
                "takes NAME=ARCSEC for each term: " + item.substr(0, equals) + " " + numberReason;
            return false;
        }
        names += (names.empty() ? "" : ",") + item.substr(0, equals);
        values.push_back(arcsec);
        begin = end + 1;
    }
    VarnTrack::TTermList list;
    std::string error;
    if (!VarnTrack::ParseTermList(names, false, list, error) || list.All) {
        reason =
            "takes NAME=ARCSEC for each term: " + (error.empty() ? "unknown term \"all\"" : error);
        return false;
    }
    for (std::size_t i = 0; i < list.Named.size(); ++i)
        faults[list.Named[i]] = values[i] * kArcsecToRad;
    return true;
}

// The noise's seed when none is given: the sample's own (its date) for the sample's start, and
// for another start that seed plus the minutes from the sample's start to it, so that runs of
// other starts have noise of their own.
std::uint32_t SeedOfStart(TDateTime startLocal)
{
    TDateTime sampleStart = 0;
    CoordFile::ParseStartText(kSampleStart, sampleStart);
    const auto minutes = static_cast<long long>(std::llround((startLocal - sampleStart) * 1440.0));
    return static_cast<std::uint32_t>(kSampleSeed + static_cast<unsigned long long>(minutes));
}

enum class TAction { Make, Help, Version };

struct TCommandLine {
    TAction Action = TAction::Make;
    TOptions Options;
};

std::vector<VarnTrack::TOptionRow> OptionRows(TCommandLine& line)
{
    using VarnTrack::ParseNumberIn;
    using VarnTrack::ParseWholeIn;
    TOptions& options = line.Options;
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    const auto number = [](double& value, double lowest, double highest, const char* range) {
        return [&value, lowest, highest, range](const std::string& text, std::string& reason) {
            return ParseNumberIn(text, lowest, highest, false, range, value, reason);
        };
    };
    return {
        {"--terms", "", "TERMS",
         "run through a mount with these faults, arcseconds:\n"
         "NAME=ARCSEC,... of IA, IE, CA, NPAE, AN, AW, TF and the\n"
         "harmonics HASA, HACA, HESA, HECA, HESE, HECE, HASA2 ...\n"
         "HECE3 (varn-track --help gives their formulas)",
         "Run through a mount with these pointing faults, arcseconds:\n"
         ".IR NAME = ARCSEC ,...\nof IA, IE, CA, NPAE, AN, AW, TF and the harmonics HASA, HACA, "
         "HESA, HECA,\n"
         "HESE, HECE, HASA2 ... HECE3 (their formulas in varn\\-track(1)).\n",
         [&options](const std::string& text, std::string& reason) {
             options.Mount = true;
             return ParseTermValues(text, options.Faults, reason);
         }},
        {"--noise", "", "ARCSEC",
         "through the mount: Gaussian noise on the sky, arcseconds,\n"
         "0 or more (default 0)",
         "Through the mount: Gaussian noise on the sky, arcseconds (default 0).\n",
         [&options](const std::string& text, std::string& reason) {
             options.Mount = true;
             return ParseNumberIn(text, 0, kUnbounded, false, "be 0 or more", options.NoiseArcsec,
                                  reason);
         }},
        {"--noise-correlation", "", "R",
         "through the mount: the noise's correlation from one record\n"
         "to the next (AR(1)), -1 < R < 1 (default 0)",
         "Through the mount: the noise of each axis is an AR(1) sequence whose correlation\n"
         "from one record to the next is\n.I R\n(\\-1 < R < 1), of the same sigma (default 0).\n",
         [&options](const std::string& text, std::string& reason) {
             options.Mount = true;
             constexpr const char* kRange = "lie strictly between -1 and 1";
             double r;
             if (!ParseNumberIn(text, -1, 1, true, kRange, r, reason))
                 return false;
             if (r == 1) {
                 reason = std::string("must ") + kRange + ", not " + VarnTrack::Quoted(text);
                 return false;
             }
             options.NoiseCorrelation = r;
             return true;
         }},
        {"--start", "", "YYYYMMDD-HHMM", "the run's start, local time (default 20050612-1030)",
         "The run's start, local time (default 20050612\\-1030).\n",
         [&options](const std::string& text, std::string& reason) {
             TDateTime local;
             if (!CoordFile::ParseStartText(text, local)) {
                 reason = "takes a date and time YYYYMMDD-HHMM, not " + VarnTrack::Quoted(text);
                 return false;
             }
             options.Start = text;
             return true;
         }},
        {"--seconds", "", "N", "the run's length, seconds, above 0 (default 7200)",
         "The run's length, seconds (default 7200).\n",
         [&options](const std::string& text, std::string& reason) {
             long long seconds;
             if (!ParseWholeIn(text, 1, std::numeric_limits<int>::max(),
                               "needs a whole number of seconds above 0", seconds, reason))
                 return false;
             options.RunSeconds = int(seconds);
             return true;
         }},
        {"--lat", "", "DEG", "the station's latitude, degrees, -90 to 90 (default 55.75)",
         "The station's latitude, degrees (default 55.75).\n",
         number(options.Latitude, -90, 90, "lie within -90 to 90 degrees")},
        {"--long", "", "DEG", "the station's longitude, degrees east (default 37.62)",
         "The station's longitude, degrees east (default 37.62).\n",
         number(options.Longitude, -kUnbounded, kUnbounded, "be a number")},
        {"--height", "", "M", "the station's height, metres (default 150)",
         "The station's height, metres (default 150).\n",
         number(options.Height, -kUnbounded, kUnbounded, "be a number")},
        {"--zone", "", "HOURS", "local time minus universal time, -14 to 14 (default 3)",
         "Local time minus universal time, whole hours (default 3).\n",
         [&options](const std::string& text, std::string& reason) {
             long long zone;
             if (!ParseWholeIn(text, -14, 14, "needs a whole number of hours from -14 to 14", zone,
                               reason))
                 return false;
             options.Zone = int(zone);
             return true;
         }},
        {"--ephemeris", "", "WORD", "theory (default) or precise: the Sun followed",
         "The Sun followed: the window program's theory (default) or ERFA's precise Sun.\n",
         [&options](const std::string& text, std::string& reason) {
             static constexpr VarnTrack::TWord<bool> kWords[] = {{"theory", false},
                                                                 {"precise", true}};
             return VarnTrack::ParseWord(text, kWords, options.Precise, reason);
         }},
        {"--seed", "", "N",
         "the noise's seed, 0 to 4294967295 (default: one of the\n"
         "start's own, the sample's for its start)",
         "The noise's seed (default: one of the start's own).\n",
         [&options](const std::string& text, std::string& reason) {
             long long seed;
             if (!ParseWholeIn(text, 0, std::numeric_limits<std::uint32_t>::max(),
                               "needs a whole number from 0 to 4294967295", seed, reason))
                 return false;
             options.Seed = std::uint32_t(seed);
             return true;
         }},
        VarnTrack::HelpRow([&line] { line.Action = TAction::Help; }),
        VarnTrack::VersionRow("make-sample", [&line] { line.Action = TAction::Version; }),
    };
}

VarnTrack::TOptionTable OptionTable(TCommandLine& line)
{
    return VarnTrack::TOptionTable("make-sample", OptionRows(line));
}

std::string UsageText()
{
    TCommandLine unused;
    return "Usage: make-sample [OPTION]... [FILE]\n"
           "Writes a coordinate file of a Sun-tracking run as the station records it: without\n"
           "options the sample run, 20050612-1030.CRD (the same bytes on every machine). FILE\n"
           "defaults to the start's name in the current directory.\n"
           "\n" +
           OptionTable(unused).HelpList();
}

bool ParseOptions(const std::vector<std::string>& args, TCommandLine& line, std::string& error)
{
    VarnTrack::TParsedLine parsed;
    if (!OptionTable(line).Parse(args, parsed, error))
        return false;
    if (line.Action != TAction::Make)
        return true;
    if (parsed.Operands.size() > 1) {
        error = "one FILE at most, not " + VarnTrack::Quoted(parsed.Operands[1]) + " besides";
        return false;
    }
    TOptions& options = line.Options;
    options.Path = parsed.Operands.empty() ? options.Start + ".CRD" : parsed.Operands.front();
    return true;
}

// The run's station, degrees and metres.
SunPos::TStation RunStation(const TOptions& options)
{
    return {options.Latitude, options.Longitude, options.Height};
}

// A record of the faulty mount at second `t`: its encoders on the Sun (sunAz, sunEl, radians)
// through options.Faults, with Gaussian noise of options.NoiseArcsec on the sky: each axis's
// AR(1) sequence (`noiseEl`, `noiseXel`, arcseconds, carried from record to record), started
// in its steady state.
void WriteMountRecord(std::FILE* out, const TOptions& options, std::mt19937& engine, int t,
                      double sunAz, double sunEl, double& noiseEl, double& noiseXel)
{
    const VarnTrack::TAzEl encoders = VarnTrack::EncoderReadings({sunAz, sunEl}, options.Faults);
    const double r = t > 0 ? options.NoiseCorrelation : 0.0;
    const double scale =
        t > 0 ? std::sqrt(1.0 - options.NoiseCorrelation * options.NoiseCorrelation) : 1.0;
    noiseEl = r * noiseEl + scale * options.NoiseArcsec * Gaussian(engine);
    noiseXel = r * noiseXel + scale * options.NoiseArcsec * Gaussian(engine);
    const double antennaEl = encoders.El + noiseEl * kArcsecToRad;
    const double antennaAz = encoders.Az + noiseXel * kArcsecToRad / std::cos(sunEl);
    // The beam is off the Sun by the noise alone.
    const double offDegrees = std::hypot(noiseEl, noiseXel) / AngleUnits::kArcsecondsPerDegree;
    const double level =
        std::exp(-offDegrees * offDegrees / (kBeamWidthDegrees * kBeamWidthDegrees));
    // Nine decimals of a radian (0.0002 arcseconds), so the terms are not lost in the rounding.
    char line[CoordFile::kMaxRecordText];
    const char* end = CoordFile::RecordText(line, {double(t), level, antennaAz, antennaEl});
    std::fwrite(line, 1, std::size_t(end - line), out);
}

// A record of the sample's tracking run at second `t`: the antenna aimed where the Sun was
// kLagSeconds before (aimAz, aimEl, radians), off by the mount's wander and jitter; its level
// falls off with the distance from the Sun (sunAz, sunEl, radians).
void WriteTrackingRecord(std::FILE* out, std::mt19937& engine, int t, double sunAz, double sunEl,
                         double aimAz, double aimEl)
{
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

}  // namespace

int main(int argc, char** argv)
{
    TCommandLine line;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), line,
                      error)) {
        TCommandLine unused;
        std::fprintf(stderr, "make-sample: %s\n%s\n", error.c_str(),
                     OptionTable(unused).TryHelp().c_str());
        return 2;
    }
    if (line.Action != TAction::Make) {
        const std::string text = line.Action == TAction::Help
                                     ? UsageText()
                                     : VarnTrack::VersionText("make-sample", VARN_VERSION);
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const TOptions& options = line.Options;
    const std::string& path = options.Path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }

    const SunPos::TStation station = RunStation(options);
    TDateTime startLocal = 0;
    CoordFile::ParseStartText(options.Start, startLocal);
    const TDateTime startUniversal = startLocal - options.Zone / 24.0;

    // The Sun at an instant of universal time, radians: the theory's or the precise track's;
    // false for an instant that is no date.
    std::optional<PreciseSun::TSunTrack> precise;
    if (options.Precise)
        precise.emplace(station, 0.0);
    const auto sunAt = [&](TDateTime instant, double& azimuth, double& elevation) {
        if (precise)
            return precise->SunAzEl(instant, azimuth, elevation) != PreciseSun::kStatusBadDate;
        SunPos::SunAzEl(station, instant, azimuth, elevation);
        return true;
    };

    std::mt19937 engine(options.Seed ? *options.Seed : SeedOfStart(startLocal));
    double noiseEl = 0, noiseXel = 0;  // the mount's noise, arcseconds
    for (int t = 0; t < options.RunSeconds; ++t) {
        double sunAz, sunEl, aimAz, aimEl;
        if (!sunAt(startUniversal + t / 86400.0, sunAz, sunEl) ||
            !sunAt(startUniversal + (t - kLagSeconds) / 86400.0, aimAz, aimEl)) {
            std::fprintf(stderr, "make-sample: the run goes past the calendar's end\n");
            std::fclose(out);
            return 1;
        }
        if (options.Mount)
            WriteMountRecord(out, options, engine, t, sunAz, sunEl, noiseEl, noiseXel);
        else
            WriteTrackingRecord(out, engine, t, sunAz, sunEl, aimAz, aimEl);
    }
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
