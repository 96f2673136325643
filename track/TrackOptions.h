// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's command line: the options, the files, the usage text and the manual's list of
// the options, all from one table of options (TrackOptionTable.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "pointing/MountGeometry.h"
#include "pointing/PointingModel.h"
#include "recording/OffsetsTable.h"
#include "track/TrackSun.h"

namespace VarnTrack {

class TAppliedModel;

// The usage text that --help prints.
const std::string& UsageText();
// The body of the manual page's OPTIONS section (troff), from the same table.
std::string ManualOptions();
// The line that follows a usage error's: "Try 'varn-track --help' for more information."
std::string TryHelpText();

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
    bool EphemerisGiven = false;    // --ephemeris was given (else the default for the output)
    bool RefractionGiven = false;   // --refraction was given
    bool Residuals = false;         // d_el,d_xel after each row
    bool Model = false;             // fit the pointing model in place of the rows
    std::vector<TTerm> Terms;       // with Model
    std::vector<TTerm> NamedTerms;  // of them, those named one by one (not by all or auto)
    bool AllTerms = false;          // --model all or auto: all's seven that are not fixed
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
    // Options given that do nothing with the others ("option '--dut1' has no effect ..."),
    // to be said once each.
    std::vector<std::string> NoEffect;
    // --eop: the Earth orientation file for the precise Sun (empty: none; --dut1 instead,
    // which Dut1Given says was given).
    std::string EopPath;
    bool Dut1Given = false;
    // --apply-model: the model file whose effect comes off every record (empty: none); the
    // model itself once read, for the run.
    std::string ApplyModelPath;
    std::shared_ptr<const TAppliedModel> AppliedModel;
    // --summary --apply-model --plot PICTURE: one picture of every run's pointing after the
    // model, in place of a picture per run.
    bool DriftPicture = false;
    // --commands: the coordinate file of the positions to command (empty: read the files
    // instead), its start (local clock time, as --start gives it), length and step, seconds,
    // (the Sun's lowest elevation is MinElevation's).
    std::string CommandsPath;
    TDateTime CommandsStart = 0;
    std::string CommandsStartText;  // as given: "20050612-1030"
    double CommandsSeconds = 0;
    double CommandsStep = 1;
    // --offsets: every FILE is a measured offsets table, read as --columns, --offset-unit and
    // --position say; --check-sun compares its source positions with the precise Sun.
    bool Offsets = false;
    OffsetsTable::TReadOptions OffsetsRead;
    bool CheckSun = false;
};

// Reads the arguments after the program's name by GNU's rules (TOptionTable::Parse). "-h",
// "--help" and "--version" end the reading. False, with `error` a line that names the offending argument,
// for an unknown option, an option without its value or with a value it does not take, no
// FILE, or options that do not go together (--model with --summary, a rule of the model
// without --model, a term both fixed and listed, --min-el not below --max-el, --wavelength
// beyond 100 micrometres with optical refraction, --plot to one picture with more than one
// FILE, --plot to a directory where two pictures would have one name, --eop with --dut1 or
// without --ephemeris precise, an option of the offsets tables without --offsets, --offsets
// without --summary, --model or --check-sun, --check-sun with --summary, --model, --plot or the
// theory's Sun). With --commands: no FILE, --start and --seconds, OUT.CRD's name carrying the
// start, none of the options that read files, and the precise Sun. The precise Sun is the
// default with --model, --residuals, --plot or --check-sun.
bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error);

}  // namespace VarnTrack
