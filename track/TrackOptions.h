// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's command line: the options, the files, and the usage text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pointing/MountGeometry.h"
#include "pointing/PointingModel.h"
#include "track/TrackSun.h"

namespace VarnTrack {

// The usage text that --help prints.
const std::string& UsageText();

// What the command line asks for.
enum class TTrackAction {
    Track,    // read the files
    Help,     // print the usage
    Version,  // print the version
};

struct TTrackOptions {
    TTrackAction Action = TTrackAction::Track;
    std::string SettingsPath;  // empty: VARNL.INI beside the executable
    bool Summary = false;
    TSunOptions Sun;
    bool EphemerisGiven = false;   // --ephemeris was given (else the default for the output)
    bool RefractionGiven = false;  // --refraction was given
    bool Residuals = false;        // d_el,d_xel after each row
    bool Model = false;            // fit the pointing model in place of the rows
    std::vector<TTerm> Terms;      // with Model
    bool AllTerms = false;         // --model all or auto: every term not fixed
    // The pointing model's rules (--model auto, --fix, --weights, --clip, --rejected, --min-el,
    // --max-el): each needs --model.
    bool ChooseTerms = false;                          // --model auto
    std::vector<std::pair<TTerm, double>> Fixed;       // --fix, arcseconds
    std::optional<TRunWeights> Weights;                // none: run
    std::optional<double> Clip;                        // K; none: kDefaultClip
    std::string RejectedPath;                          // empty: none
    std::optional<double> MinElevation, MaxElevation;  // degrees; none: the defaults
    std::string PlotPath;                              // empty: no pictures
    unsigned Jobs = 0;                                 // threads; 0: one per core
    std::vector<std::string> Files;
};

// Reads the arguments after the program's name. Options may stand anywhere before "--"; an
// option's value is the next argument or follows "=" ("--ini=FILE"). "-h", "--help" and
// "--version" end the reading. False, with `error` a line that names the offending argument,
// for an unknown option, an option without its value or with a value it does not take, no
// FILE, or options that do not go together (--model with --summary, a rule of the model
// without --model, a term both fixed and listed, --min-el not below --max-el, --wavelength
// beyond 100 micrometres with optical refraction, --plot to one picture with more than one
// FILE, --plot to a directory where two pictures would have one name). The precise Sun is the
// default with --model, --residuals or --plot.
bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error);

}  // namespace VarnTrack
