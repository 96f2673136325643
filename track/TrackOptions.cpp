// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackOptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "recording/CoordFile.h"
#include "track/TrackOptionTable.h"
#include "track/TrackParallel.h"
#include "track/TrackPictures.h"

namespace VarnTrack {

namespace {

constexpr double kMaxDut1 = 0.9;           // seconds: UTC is kept within it of UT1
constexpr double kAbsoluteZero = -273.15;  // degrees Celsius
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr double kMaxCommandSeconds = 366 * 86400.0;  // a year of commands at most
constexpr double kMaxCommandRecords = 1e9;

// A path option's value: anything but empty.
TApplyOption PathOption(std::string& path, const char* needs)
{
    return [&path, needs](const std::string& value, std::string& reason) {
        if (value.empty()) {
            reason = needs;
            return false;
        }
        path = value;
        return true;
    };
}

TApplyOption FlagOption(bool& flag)
{
    return [&flag](const std::string&, std::string&) { return flag = true; };
}

TApplyOption NumberOption(double& number, double lowest, double highest, bool aboveLowest,
                          const char* range)
{
    return [=, &number](const std::string& value, std::string& reason) {
        return ParseNumberIn(value, lowest, highest, aboveLowest, range, number, reason);
    };
}

// A number of `lowest` or more for a setting that is unset without the option.
TApplyOption OptionalNumberOption(std::optional<double>& setting, double lowest, const char* range)
{
    return [=, &setting](const std::string& value, std::string& reason) {
        double number;
        if (!ParseNumberIn(value, lowest, kUnbounded, false, range, number, reason))
            return false;
        setting = number;
        return true;
    };
}

// Every option of varn-track, in the order --help and the manual list them. A new option is one
// more row: its names, its value's name, its line in --help, its paragraph in the manual, and
// what it stores.
std::vector<TOptionRow> OptionRows(TTrackOptions& options)
{
    TSunOptions& sun = options.Sun;
    return {
        {"--ini", "", "FILE",
         "read the station settings from FILE instead of VARNL.INI\n"
         "beside varn-track; they are read afresh for each file",
         "Read the station settings from\n.I FILE\ninstead of\n.I VARNL.INI\nbeside\n"
         ".BR varn\\-track ;\nthey are read afresh for each coordinate file.\n",
         PathOption(options.SettingsPath, "needs a FILE")},
        {"--ephemeris", "", "WORD",
         "the Sun to compare with: theory (default) is the window\n"
         "program's compact theory (0.005 to 0.012 degrees from the\n"
         "true Sun); precise is ERFA's apparent topocentric Sun (IAU\n"
         "2006/2000A, within 1\" of it), for which the file's clock\n"
         "less the settings' Zone is UTC",
         "The Sun to compare with.\n.B theory\n"
         "(the default) is the window program's compact theory, 0.005 to 0.012 degrees\n"
         "from the true Sun; its output is the window program's.\n.B precise\n"
         "is ERFA's apparent topocentric Sun (IAU 2006/2000A precession and nutation,\n"
         "light time, annual and diurnal aberration, parallax; polar motion zero),\n"
         "within 1 arcsecond of it.\n"
         "For it the file's clock less the settings' Zone is UTC, and TT comes from\n"
         "ERFA's leap\\-second table; for a year outside that table (before 1960, or more\n"
         "than five years after its release) it goes on with ERFA's value and warns\n"
         "once per file.\n",
         [&sun](const std::string& value, std::string& reason) {
             static constexpr TWord<TEphemeris> kWords[] = {{"theory", TEphemeris::Theory},
                                                            {"precise", TEphemeris::Precise}};
             return ParseWord(value, kWords, sun.Ephemeris, reason);
         }},
        {"--dut1", "", "SECONDS", "UT1-UTC for the precise Sun, seconds, -0.9 to 0.9\n(default 0)",
         "UT1\\-UTC for the precise Sun, seconds, \\-0.9 to 0.9 (default 0).\n",
         [&options](const std::string& value, std::string& reason) {
             options.Dut1Given = true;
             return ParseNumberIn(value, -kMaxDut1, kMaxDut1, false,
                                  "lie within -0.9 to 0.9 seconds", options.Sun.Dut1, reason);
         }},
        {"--eop", "", "FILE",
         "with --ephemeris precise, the IERS's daily Earth\n"
         "orientation file (finals2000A: the .daily, .data or .all\n"
         "file as downloaded): UT1-UTC and the pole's x, y for each\n"
         "record, interpolated between the file's days (bulletin B\n"
         "where the file has it, else A); not with --dut1. A record\n"
         "outside the file's days fails its file",
         "With\n.B \\-\\-ephemeris precise ,\n"
         "the IERS's daily Earth orientation file in its fixed\\-column finals2000A\n"
         "format (the .daily, .data or .all file as downloaded): UT1\\-UTC and the pole's\n"
         "x and y for each record, interpolated linearly between the file's days\n"
         "(bulletin B values where the file has them, else A), with UT1\\-UTC's\n"
         "one\\-second step at a leap second taken at the step.\n"
         "Polar motion then enters the precise Sun's chain.\n"
         "Not with\n.BR \\-\\-dut1 .\n"
         "A record outside the file's days fails its file, with a message naming the date.\n",
         PathOption(options.EopPath, "needs a FILE")},
        {"--refraction", "", "WORD",
         "none (default): geometric elevations; radio: ERFA's radio\n"
         "refractivity (independent of frequency, strongly dependent\n"
         "on humidity); optical: ERFA's optical formula at\n"
         "--wavelength. With either ephemeris; it raises the Sun's\n"
         "elevation and leaves its azimuth",
         ".B none\n(the default): geometric elevations.\n.BR radio :\n"
         "ERFA's radio refractivity, independent of frequency and strongly dependent on\n"
         "humidity.\n.BR optical :\nERFA's optical formula at\n.BR \\-\\-wavelength .\n"
         "Refraction applies with either ephemeris; it raises the Sun's elevation and\n"
         "leaves its azimuth.\n"
         "Below 2.87 degrees elevation ERFA holds the sine of the elevation at 0.05\n"
         "instead of following its model down: the lift stays near its value there\n"
         "(some 0.2 degrees) on the horizon and below it, so a Sun up to some 0.2\n"
         "degrees under the horizon is reported above it; deeper down the lift fades\n"
         "with the cosine of the elevation.\n",
         [&sun](const std::string& value, std::string& reason) {
             using Refraction::TModel;
             static constexpr TWord<TModel> kWords[] = {
                 {"none", TModel::None}, {"radio", TModel::Radio}, {"optical", TModel::Optical}};
             return ParseWord(value, kWords, sun.RefractionModel, reason);
         }},
        {"--pressure", "", "HPA",
         "air pressure at the station, hPa, 0 or more (default: the\n"
         "standard atmosphere at StHeight, 1013.25 at sea level)",
         "Air pressure at the station, hPa, 0 or more (default: the standard atmosphere\n"
         "at StHeight, 1013.25 hPa at sea level).\n",
         OptionalNumberOption(sun.Pressure, 0, "be 0 hPa or more")},
        {"--temperature", "", "CELSIUS",
         "air temperature at the station, degrees Celsius\n(default 10)",
         "Air temperature at the station, degrees Celsius (default 10).\n",
         NumberOption(sun.Temperature, kAbsoluteZero, kUnbounded, false,
                      "be -273.15 degrees Celsius or more")},
        {"--humidity", "", "PERCENT", "relative humidity, percent, 0 to 100 (default 50)",
         "Relative humidity, percent, 0 to 100 (default 50).\n",
         NumberOption(sun.HumidityPercent, 0, 100, false, "lie within 0 to 100 percent")},
        {"--wavelength", "", "MICRONS",
         "wavelength of the optical refraction, micrometres\n(default 0.55)",
         "Wavelength of the optical refraction, micrometres (default 0.55).\n",
         NumberOption(sun.Wavelength, 0, kUnbounded, true, "be above 0 micrometres")},
        {"--residuals", "", "",
         "two more columns, d_el,d_xel: antenna - Sun in elevation\n"
         "and in azimuth (wrapped into -180..180) times cos of the\n"
         "Sun's elevation, arcseconds; empty without a Sun point",
         "Two more columns after each row,\n.BR d_el , d_xel :\n"
         "antenna minus Sun in elevation, and in azimuth (the difference wrapped into\n"
         "\\-180 to 180 degrees) times the cosine of the Sun's elevation, in arcseconds;\n"
         "empty for a record without a Sun point.\n",
         FlagOption(options.Residuals)},
        {"--summary", "", "",
         "one row per file: records, start, mean and RMS of the\n"
         "elevation and azimuth errors (antenna - Sun, azimuth times\n"
         "cos of the Sun's elevation) and the largest angular\n"
         "separation, degrees",
         "One row per file: the records, the start, the mean and RMS of the elevation\n"
         "and azimuth errors (antenna minus Sun, the azimuth error times the cosine of the\n"
         "Sun's elevation) and the largest angular separation, in degrees.\n"
         "Its columns are the same with every choice of Sun.\n",
         FlagOption(options.Summary)},
        {"--model", "", "TERMS",
         "in place of the rows, fit the pointing model's TERMS to\n"
         "every record of every FILE by least squares: a comma-\n"
         "separated list of IA, IE, CA, NPAE, AN, AW, TF, or all.\n"
         "Prints term,value_arcsec,sigma_arcsec,note per term and a\n"
         "line of counts and rms, arcseconds. Records without a Sun\n"
         "point or with the Sun at 85 degrees or higher are left out",
         "In place of the rows, fit the pointing model's\n.I TERMS\n"
         "by least squares to every record of every\n.IR FILE :\n"
         "a comma\\-separated list of IA, IE, CA, NPAE, AN, AW, TF, or\n.BR all .\n"
         "dA = IA + CA sec E + NPAE tan E + (AN sin A + AW cos A) tan E and\n"
         "dE = IE + AN cos A \\- AW sin A + TF cos E, A and E the Sun's azimuth and\n"
         "elevation, dA and dE the encoders minus the Sun.\nPrints the line\n"
         ".BR term,value_arcsec,sigma_arcsec,note ,\n"
         "one line per term (a term the data cannot tell from an earlier one is 0,\n"
         "\\(dqnot determined: confused with\\(dq that term) and a line of the counts and\n"
         "the rms before and after the fit, in arcseconds.\n"
         "Records without a Sun point or with the Sun at 85 degrees or higher are left\n"
         "out.\nCannot be used with\n.BR \\-\\-summary .\n",
         [&options](const std::string& value, std::string& reason) {
             std::string error;
             if (!ParseTerms(value, options.Terms, error)) {
                 reason = "takes a list of terms (" + Quoted(value) + "): " + error;
                 return false;
             }
             return options.Model = true;
         }},
        {"--clip", "", "K",
         "with --model: a record whose residual exceeds K times the\n"
         "fit's rms is dropped and the fit repeated, at most 10\n"
         "rounds; 0 keeps every record (default 4)",
         "With\n.BR \\-\\-model :\na record whose residual exceeds\n.I K\n"
         "times the fit's rms is dropped and the fit repeated, at most 10 rounds; 0 keeps\n"
         "every record (default 4).\n",
         OptionalNumberOption(options.Clip, 0, "be 0 or more")},
        {"--plot", "", "PATH",
         "pictures: a PATH ending in .png, .svg or .pdf is the one\n"
         "picture of the one FILE; any other PATH is a directory,\n"
         "created if missing, of one PNG per FILE named after it,\n"
         "and model.png with --model. 1200 x 900 pixels. With\n"
         "--summary and --apply-model, a .png, .svg or .pdf PATH is\n"
         "the drift of every FILE: each run's mean d_el and d_xel\n"
         "after the model, its rms as bars, against its start",
         "Pictures, drawn without a display: the azimuth/elevation chart with both\n"
         "tracks, the residuals against the time since the start, and with\n.B \\-\\-model\n"
         "the residuals after the model.\nA\n.I PATH\n"
         "ending in .png, .svg or .pdf is the one picture of the one\n.IR FILE ;\n"
         "any other\n.I PATH\nis a directory, created if missing, of one PNG per\n.I FILE\n"
         "named after it, and\n.I model.png\nwith\n.BR \\-\\-model .\n"
         "PNG pictures are 1200 by 900 pixels.\n"
         "With\n.B \\-\\-summary\nand\n.BR \\-\\-apply\\-model ,\n"
         "a\n.I PATH\nending in .png, .svg or .pdf is instead the one picture of the drift of\n"
         "every\n.IR FILE :\n"
         "each run's mean d_el and d_xel after the model, with their rms as bars, against\n"
         "the days since the earliest run's start, so that a station sees when its\n"
         "pointing moved; runs without a Sun point are left out of it.\n"
         "A regular file of a picture's name is replaced by a new one, written beside it\n"
         "and renamed over it, as an atomic save does: another hard link to the old file\n"
         "keeps the old picture.\n"
         "Through a symbolic link the link stays and its target is replaced.\n"
         "A name that holds anything else (a directory, a FIFO, a device, also behind a\n"
         "symbolic link) is left as it is and is an error,\n"
         ".RI \\(dq PATH \": not a regular file\" \\(dq.\n"
         "The picture of a\n.I FILE\n"
         "whose reading stopped on an error says so in its title:\n"
         ".RI \\(dq \"(read stopped: \" TEXT ) \\(dq.\n",
         PathOption(options.PlotPath, "needs a PATH")},
        {"--apply-model", "", "FILE",
         "take the pointing model of FILE (a model file:\n"
         "term,value_arcsec,sigma_arcsec,note) off every record's\n"
         "antenna position through the mount's exact geometry\n"
         "before anything else, so that the rows, --residuals,\n"
         "--summary and --plot show what the model leaves; with\n"
         "--commands, add it. Terms not determined or not\n"
         "significant apply as 0. Not with --model",
         "Take the pointing model of\n.I FILE\n"
         "off every record's antenna position, through the mount's exact geometry,\n"
         "before anything else: the rows,\n.BR \\-\\-residuals ,\n.B \\-\\-summary\nand\n"
         ".B \\-\\-plot\nshow what the model leaves, and\n.B \\-\\-summary\n"
         "over many runs shows each run's mean and rms after it.\nWith\n.BR \\-\\-commands ,\n"
         "add it to the Sun instead.\n.I FILE\n"
         "is a model file: comment lines beginning with #, the first naming the Sun and\n"
         "the air, a second one the station (\\(dq# station lat X, lon X, height X m;\n"
         "records T to T\\(dq), then the header\n.B term,value_arcsec,sigma_arcsec,note\n"
         "and one row per term.\n"
         "Terms noted \\(dqnot determined\\(dq or \\(dqnot significant\\(dq apply as 0,\n"
         "\\(dqfixed\\(dq ones with their value.\n"
         "When the file's station differs from the settings' by more than 0.01 degrees or\n"
         "10 m, or its first comment line from this run's Sun and air (as\n"
         "\\(dqephemeris precise, refraction radio 1000 hPa 10 C 50 %\\(dq),\n"
         "one warning line per run says so.\nNot with\n.BR \\-\\-model .\n",
         PathOption(options.ApplyModelPath, "needs a FILE")},
        {"--commands", "", "OUT.CRD",
         "in place of reading files, write the run that the antenna\n"
         "is to follow to keep the Sun centred: a coordinate file of\n"
         "the precise Sun with the air given, the model of\n"
         "--apply-model added, one record per --step from --start\n"
         "for --seconds; OUT.CRD's name carries the start",
         "In place of reading files, write the run that the antenna is to follow to keep\n"
         "the Sun centred to the coordinate file\n.IR OUT.CRD :\n"
         "one record per\n.B \\-\\-step\nfrom\n.B \\-\\-start\nfor\n.BR \\-\\-seconds ,\n"
         "each the seconds since the start, 0, and the azimuth and elevation in radians\n"
         "(CR LF line ends), the encoder readings that point the beam at the precise Sun\n"
         "(with the refraction and the air given, the station and zone of the settings)\n"
         "through the model of\n.B \\-\\-apply\\-model\nwhen given.\n"
         "Records with the Sun below\n.B \\-\\-min\\-el\nare left out.\n"
         "The name of\n.I OUT.CRD\nmust carry the start, as every station file does.\n"
         "An existing\n.I OUT.CRD\n"
         "is replaced by a new file, written beside it and renamed over it; a name that\n"
         "holds anything but a regular file is left as it is and is an error.\n",
         PathOption(options.CommandsPath, "needs a FILE")},
        {"--start", "", "YYYYMMDD-HHMM", "with --commands: the run's start, local clock time",
         "With\n.BR \\-\\-commands :\nthe run's start, local clock time.\n",
         [&options](const std::string& value, std::string& reason) {
             if (!CoordFile::ParseStartText(value, options.CommandsStart)) {
                 reason = "takes a date and time YYYYMMDD-HHMM, not " + Quoted(value);
                 return false;
             }
             options.CommandsStartText = value;
             return true;
         }},
        {"--seconds", "", "S", "with --commands: the run's length, seconds, above 0",
         "With\n.BR \\-\\-commands :\nthe run's length, seconds, above 0.\n",
         NumberOption(options.CommandsSeconds, 0, kMaxCommandSeconds, true,
                      "lie above 0 and at most 31622400 seconds (366 days)")},
        {"--step", "", "DT", "with --commands: seconds between records, above 0\n(default 1)",
         "With\n.BR \\-\\-commands :\nthe seconds between records, above 0 (default 1).\n",
         NumberOption(options.CommandsStep, 0, kUnbounded, true, "be above 0 seconds")},
        {"--min-el", "", "DEG",
         "with --commands: records with the Sun below DEG degrees of\n"
         "elevation are left out, -90 to 90 (default 10)",
         "With\n.BR \\-\\-commands :\n"
         "records with the Sun below\n.I DEG\ndegrees of elevation (refracted as chosen) are "
         "left out, \\-90 to 90\n(default 10).\n",
         NumberOption(options.MinElevation, -90, 90, false, "lie within -90 to 90 degrees")},
        {"--jobs", "-j", "N",
         "run on N threads (at most 256; by default one per core):\n"
         "files side by side and a large file in chunks; the output\n"
         "is the same for any N",
         "Run on\n.I N\nthreads (at most 256), by default one per core: the files side by side "
         "and a\nlarge file in chunks. The output is the same for every\n.IR N ,\n"
         "each file's in the order of the arguments.\n",
         [&options](const std::string& value, std::string& reason) {
             long long jobs = 0;
             if (!ParseWholeIn(value, 1, std::numeric_limits<unsigned>::max(),
                               "needs a whole number of threads above 0", jobs, reason))
                 return false;
             options.Jobs = std::min(unsigned(jobs), kMaxJobs);
             return true;
         }},
        HelpRow([&options] { options.Action = TTrackAction::Help; }),
        VersionRow("varn-track", [&options] { options.Action = TTrackAction::Version; }),
    };
}

// The table of varn-track's options; `options` receives their values.
TOptionTable OptionTable(TTrackOptions& options)
{
    return TOptionTable("varn-track", OptionRows(options));
}

// The options that were given but do nothing in the chosen mode, each said once.
std::vector<std::string> OptionsWithoutEffect(const TTrackOptions& options,
                                              const std::vector<std::string>& given)
{
    const auto wasGiven = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    std::vector<std::string> notes;
    const auto note = [&](std::string_view name, const std::string& because) {
        if (wasGiven(name))
            notes.push_back("option " + Quoted(name) + " has no effect " + because);
    };
    if (options.Summary)
        note("--residuals", "with '--summary'");
    if (options.Model)
        note("--residuals", "with '--model'");
    if (options.Sun.Ephemeris == TEphemeris::Theory)
        note("--dut1", "with the theory's Sun (without '--ephemeris precise')");
    if (options.Sun.RefractionModel == Refraction::TModel::None) {
        for (std::string_view air : {"--pressure", "--temperature", "--humidity", "--wavelength"})
            note(air, "without '--refraction'");
    } else if (options.Sun.RefractionModel == Refraction::TModel::Radio) {
        note("--wavelength", "with '--refraction radio'");
    }
    return notes;
}

// --commands: what it needs and what it cannot go with, once all are read.
bool CheckCommands(TTrackOptions& options, const std::vector<std::string>& given,
                   std::string& error)
{
    const auto wasGiven = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    if (options.CommandsPath.empty()) {
        for (std::string_view name : {"--start", "--seconds", "--step", "--min-el"})
            if (wasGiven(name)) {
                error = "option " + Quoted(name) + " needs '--commands'";
                return false;
            }
        return true;
    }
    if (!options.Files.empty()) {
        error = "option '--commands' takes no FILE, not " + Quoted(options.Files.front());
        return false;
    }
    for (std::string_view name : {"--summary", "--residuals", "--model", "--clip", "--plot"})
        if (wasGiven(name)) {
            error = "options '--commands' and " + Quoted(name) + " cannot be used together";
            return false;
        }
    if (options.Sun.Ephemeris == TEphemeris::Theory && wasGiven("--ephemeris")) {
        error = "option '--commands' follows the precise Sun, not '--ephemeris theory'";
        return false;
    }
    options.Sun.Ephemeris = TEphemeris::Precise;
    if (!wasGiven("--start") || !wasGiven("--seconds")) {
        error = "option '--commands' needs '--start' and '--seconds'";
        return false;
    }
    // The start as the files' names give it: one on 1899-12-30 00:00 or before reads as none.
    if (options.CommandsStart <= 0) {
        error = "option '--commands' needs a start after 18991230-0000 (a file of an earlier "
                "start loads without a Sun), not " +
                options.CommandsStartText;
        return false;
    }
    if (options.CommandsSeconds / options.CommandsStep > kMaxCommandRecords) {
        error = "option '--commands' would write more than " +
                std::to_string(std::int64_t(kMaxCommandRecords)) +
                " records: a longer '--step' or fewer '--seconds'";
        return false;
    }
    // The station's own files carry their start in the name; a file that does not would load
    // without a Sun.
    if (CoordFile::StartTimeFromName(options.CommandsPath) != options.CommandsStart) {
        error = "option '--commands' writes a file named after its start, as " +
                options.CommandsStartText + ".CRD; " + Quoted(options.CommandsPath) +
                " does not carry the start " + options.CommandsStartText;
        return false;
    }
    return true;
}

// Checks the options that depend on one another, once all are read.
bool CheckCombination(const TTrackOptions& options, std::string& error)
{
    if (!options.ApplyModelPath.empty() && options.Model) {
        error = "options '--apply-model' and '--model' cannot be used together yet (a fit "
                "that starts from a model file is to come)";
        return false;
    }
    if (options.Model && options.Summary) {
        error = "options '--model' and '--summary' cannot be used together";
        return false;
    }
    if (options.Clip && !options.Model) {
        error = "option '--clip' needs '--model'";
        return false;
    }
    if (!options.EopPath.empty() && options.Dut1Given) {
        error = "options '--eop' and '--dut1' cannot be used together";
        return false;
    }
    if (!options.EopPath.empty() && options.Sun.Ephemeris != TEphemeris::Precise) {
        error = "option '--eop' needs '--ephemeris precise'";
        return false;
    }
    if (options.PlotPath.empty())
        return true;
    if (IsPicturePath(options.PlotPath)) {
        if (options.Files.size() > 1 && !options.DriftPicture) {
            error = "option '--plot' with a .png, .svg or .pdf file takes one FILE";
            return false;
        }
        return true;
    }
    // One picture per file in the directory: two with one name would lose the first.
    std::set<std::string> names;
    if (options.Model)
        names.insert(kModelPictureName);
    for (const std::string& file : options.Files) {
        if (!names.insert(RunPictureName(file)).second) {
            error = "option '--plot' would draw two pictures to " + Quoted(RunPictureName(file)) +
                    " (FILE " + Quoted(file) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace

const std::string& UsageText()
{
    TTrackOptions unused;
    static const std::string text =
        std::string(
            "Usage: varn-track [--ini FILE] [--ephemeris theory|precise] [--dut1 SECONDS]\n"
            "                  [--refraction none|radio|optical] [--pressure HPA]\n"
            "                  [--temperature CELSIUS] [--humidity PERCENT]\n"
            "                  [--wavelength MICRONS] [--residuals]\n"
            "                  [--summary | --model TERMS [--clip K]] [--apply-model FILE]\n"
            "                  [--plot PATH] [-j N] FILE...\n"
            "       varn-track --commands OUT.CRD --start YYYYMMDD-HHMM --seconds S [--step DT]\n"
            "                  [--min-el DEG] [--apply-model FILE] [the Sun's and air's options]\n"
            "       varn-track -h | --help | --version\n"
            "Prints the antenna track of each Varn coordinate file beside the Sun's own track,\n"
            "as the window program plots them, or one row of pointing statistics per file, or\n"
            "the pointing model fitted to all the files together; draws pictures of them.\n"
            "With --commands, writes the positions that keep the antenna on the Sun.\n"
            "\n") +
        OptionTable(unused).HelpList() +
        "An option's value is the next argument, or follows the option after \"=\"\n"
        "(--ini=FILE); a long option may be shortened to any beginning that names it alone\n"
        "(--sum).\n"
        "\n"
        "Pointing model terms, arcseconds: dA = IA + CA sec E + NPAE tan E\n"
        "+ (AN sin A + AW cos A) tan E, dE = IE + AN cos A - AW sin A + TF cos E, where\n"
        "A, E are the Sun's azimuth and elevation and dA, dE the encoders minus the Sun.\n"
        "\n"
        "The precise Sun's station:\n" +
        PreciseSun::kStationHelp + "\n" + Refraction::kRefractionHelp +
        "\n"
        "Messages about a file go to standard error as \"FILE: TEXT\".\n"
        "Exit status: 0 every FILE loaded, 1 a FILE did not load (or its Sun lacked the\n"
        "settings), a picture could not be written or the model had no record to fit,\n"
        "2 usage error.\n";
    return text;
}

std::string ManualOptions()
{
    TTrackOptions unused;
    return OptionTable(unused).ManualList();
}

std::string TryHelpText()
{
    TTrackOptions unused;
    return OptionTable(unused).TryHelp();
}

bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error)
{
    TParsedLine parsed;
    if (!OptionTable(options).Parse(args, parsed, error))
        return false;
    if (options.Action != TTrackAction::Track)
        return true;
    options.Files = std::move(parsed.Operands);
    if (options.Files.empty() && options.CommandsPath.empty()) {
        error = "no FILE given";
        return false;
    }
    options.DriftPicture =
        options.Summary && !options.ApplyModelPath.empty() && IsPicturePath(options.PlotPath);
    if (!CheckCommands(options, parsed.Given, error) || !CheckCombination(options, error))
        return false;
    options.NoEffect = OptionsWithoutEffect(options, parsed.Given);
    return true;
}

}  // namespace VarnTrack
