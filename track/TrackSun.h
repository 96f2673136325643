// SPDX-License-Identifier: GPL-3.0-or-later
// The Sun that varn-track sets beside each record: the compact theory that the window program
// plots, or ERFA's precise Sun, each with the refraction that the user chose.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "sky/EarthOrientation.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"

namespace VarnTrack {

enum class TEphemeris {
    Theory,   // the window program's compact theory, bit for bit
    Precise,  // ERFA's apparent topocentric Sun (PreciseSun.h)
};

// What the command line chose for the Sun.
struct TSunOptions {
    TEphemeris Ephemeris = TEphemeris::Theory;
    double Dut1 = 0;  // UT1-UTC, seconds; the precise Sun only
    Refraction::TModel RefractionModel = Refraction::TModel::None;
    std::optional<double> Pressure;  // hPa; none: the standard atmosphere at the station
    double Temperature = Refraction::kDefaultTemperature;  // degrees Celsius
    double HumidityPercent = 100 * Refraction::kDefaultHumidity;
    double Wavelength = Refraction::kDefaultWavelength;  // micrometres, optical only
    // --eop: the Earth's orientation per record for the precise Sun, in place of Dut1; none
    // without the option. Read once, shared by every file's Sun.
    std::shared_ptr<const EarthOrientation::TTable> Orientation;
};

// SunAndAirText: the Sun and the air that `options` choose at a station `stationHeight` metres
// high, as the first comment line of an output names them (without its "# "):
// "ephemeris precise, refraction radio 1000 hPa 10 C 50 %", the wavelength after the humidity
// with the optical formula ("... 50 % 0.55 um"), "refraction none" without air. The numbers
// in their shortest round-trip form, the pressure the one that the refraction uses, to 0.01 hPa.
std::string SunAndAirText(const TSunOptions& options, double stationHeight);

// The Sun of one file: what depends on the file (its station, start time and zone, the air at
// its station's height, the precise Sun's track and whether its warning was given) lives here,
// so that files can be read side by side.
class TFileSun {
public:
    // Given the options, the file's station, the run's start (local clock time, 0 for none) and
    // its zone (local minus universal, hours).
    TFileSun(const TSunOptions& options, const SunPos::TStation& station, TDateTime start,
             int zone);

    // The start that CoordFile::ReadTrack is to compute the theory's Sun with: the run's
    // start with the theory, 0 with the precise Sun (computed here instead).
    TDateTime TheoryStart() const;

    // Sets the point's Sun by the chosen ephemeris and lifts its elevation by the refraction.
    // With the precise Sun the record's clock less the zone is UTC; an instant that is no date
    // leaves the point without a Sun. True when the precise Sun's year lies outside ERFA's
    // leap-second table for the first time in this file: the caller warns once. With the
    // Earth's orientation, an instant outside its days throws EEarthOrientationError.
    bool Complete(CoordFile::TTrackPoint& point);

private:
    TEphemeris FEphemeris;
    TDateTime FStart;
    int FZone;
    bool FSouthern;
    Refraction::TModel FRefractionModel;
    Refraction::TConstants FRefraction;
    std::optional<PreciseSun::TSunTrack> FTrack;
    std::shared_ptr<const EarthOrientation::TTable> FOrientation;
    bool FWarned = false;
};

}  // namespace VarnTrack
