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

// Turns the arguments of varn-track into a filled TTrackOptions, and makes the help and manual
// texts from the same option rows. Each row's Apply function writes straight into the options
// object that the table was built over, so that object has to outlive the table. ParseOptions lets
// the table read the whole line first and only then tests the rules between options, since these
// may stand in any order. After that it settles the default Sun, takes fixed terms out of the
// "all" list and notes the options without effect, and each of these steps relies on the ones
// before. The text functions build the same table over a throwaway object whose values are not
// read.
constexpr double kMaxDut1 = 0.9;  // seconds: UTC is kept within it of UT1
// The air at a station on Earth: a value beyond these is a mistake (kelvin for Celsius, Pa
// for hPa), not weather.
constexpr double kMinTemperature = -90, kMaxTemperature = 60;  // degrees Celsius
// The limits are repeated as text in the option's help, manual paragraph and refusal, so a change
// here has to be made there too. Sea level given in pascals, 101325, falls above 1200 and is
// refused, while 1013.25 passes; in the same way 283 kelvin falls above the 60 degrees allowed for
// the temperature.
constexpr double kMaxPressure = 1200;                          // hPa
// Not a limit of the --wavelength row itself, which takes anything above 0: CheckCombination
// applies it, and only when the refraction is optical.
constexpr double kMaxOpticalWavelength = 100;                  // micrometres
// As a limit it shuts out no finite number, so a row can use the ranged reader with one side open
// (--step, --clip) or both (the values of --fix).
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// 366 * 86400 = 31622400, the figure that the refusal of --seconds spells out; the two have to
// change together.
constexpr double kMaxCommandSeconds = 366 * 86400.0;  // a year of commands at most
// Compared with the quotient of --seconds and --step in CheckCommands, both doubles, so the test
// itself cannot overflow an integer.
constexpr double kMaxCommandRecords = 1e9;

// A path option's value: anything but empty.
TApplyOption PathOption(std::string& path, const char* needs)
{
    // The path is captured by reference, as the place to store into, but `needs` is copied as a
    // bare pointer: the text behind it has to live as long as the table, which the string literals
    // passed here do.
    return [&path, needs](const std::string& value, std::string& reason) {
        // An empty path is how the checks further down recognise an option that was not given
        // (CommandsPath, PlotPath, EopPath, RejectedPath). Taking "--plot=" would therefore make
        // the option vanish silently instead of failing.
        if (value.empty()) {
            reason = needs;
            return false;
        }
        path = value;
        return true;
    };
}

// A flag has no value to judge, so its function ignores both arguments and returns the result of
// the assignment, which is true: the flag is set and accepted in one expression. Giving the flag
// twice changes nothing.
TApplyOption FlagOption(bool& flag)
{
    return [&flag](const std::string&, std::string&) { return flag = true; };
}

// Binds the limits and the target of a number into a function the table can keep. The number is
// written through the reference, so it has to be a plain double; options that must remember
// whether they were given need a function of their own.
TApplyOption NumberOption(double& number, double lowest, double highest, bool aboveLowest,
                          const char* range)
{
    // The limits and the message pointer are captured by copy because this function's parameters
    // are gone when the option is applied. Only `number` is captured by reference, since it refers
    // to the caller's field.
    return [=, &number](const std::string& value, std::string& reason) {
        return ParseNumberIn(value, lowest, highest, aboveLowest, range, number, reason);
    };
}

// An elevation limit of the model, degrees.
TApplyOption ElevationOption(std::optional<double>& limit)
{
    // The limit stays an empty optional until a value is accepted. CheckModelRules needs that: it
    // asks whether a limit was given at all, and puts in the default itself where none was.
    return [&limit](const std::string& value, std::string& reason) {
        double degrees;
        if (!ParseNumberIn(value, -90, 90, false, "lie within -90 to 90 degrees", degrees, reason))
            return false;
        limit = degrees;
        return true;
    };
}

// "TF=25,NPAE=10": terms held at values, arcseconds, each term once.
bool ParseFixedTerms(const std::string& value, std::vector<std::pair<TTerm, double>>& fixed,
                     std::string& reason)
{
    // For "TF=25,NPAE=10" the first round has begin 0 and end 5, the item "TF=25"; the second has
    // begin 6 and end 13, the item "NPAE=10", and returns because end is the length. Terms are
    // added to `fixed` without clearing it, so a second --fix adds to the first.
    std::size_t begin = 0;
    while (true) {
        // Without a further comma find returns npos, the largest size_t, and min turns it into the
        // length, so the last item needs no case of its own.
        const std::size_t end = std::min(value.find(',', begin), value.size());
        const std::string item = value.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        // This also catches empty items. "TF=25," goes on with begin 6, equal to the length, where
        // substr still gives an empty string; that has no "=" and is refused. An empty value fails
        // here in the first round.
        if (equals == std::string::npos) {
            reason = "takes TERM=VALUE[,TERM=VALUE...], not " + Quoted(item);
            return false;
        }
        std::vector<TTerm> terms;
        std::string error;
        // Two failures share the message: a name ParseTerms refuses, which brings its own text in
        // `error`, and a left side that reads well but does not give exactly one term, for which
        // `error` is empty and "one term per value" stands in.
        if (!ParseTerms(item.substr(0, equals), terms, error) || terms.size() != 1) {
            reason = "takes terms (" + Quoted(value) +
                     "): " + (error.empty() ? "one term per value" : error);
            return false;
        }
        // `fixed` holds the terms of earlier --fix options as well as those of this value, so
        // "--fix TF=25 --fix TF=30" is refused just as "TF=25,TF=30" is. CheckModelRules and the
        // filter in ParseOptions can then count on one value per term.
        for (const auto& [earlier, unused] : fixed) {
            if (earlier == terms[0]) {
                reason = "takes each term once (" + Quoted(value) + "): term " +
                         std::string(TermName(earlier)) + " repeated";
                return false;
            }
        }
        double arcsec = 0;
        // Filled by the reader but not passed on: the message below names the term as well, so
        // that in a long list the user sees which value is wrong. "TF=x" gives: takes a value in
        // arcseconds for TF, not 'x'.
        std::string numberReason;
        if (!ParseNumberIn(item.substr(equals + 1), -kUnbounded, kUnbounded, false, "be a number",
                           arcsec, numberReason)) {
            reason = "takes a value in arcseconds for " + std::string(TermName(terms[0])) +
                     ", not " + Quoted(item.substr(equals + 1));
            return false;
        }
        // Added only after the term and its number have both passed. A failure later in the list
        // leaves the earlier terms in `fixed`, which does no harm as long as the caller drops the
        // options when parsing fails, as ParseOptions tells it to by returning false.
        fixed.emplace_back(terms[0], arcsec);
        if (end == value.size())
            return true;
        begin = end + 1;
    }
}

// The terms and their formulas, a line each ("  IA     dE = 0;  dA cos E = IA cos E"), for
// --help or, `troff`, as the manual's unfilled block.
std::string TermFormulas(bool troff)
{
    // Both forms come from kTermTable, so a new term shows up in --help and in the manual without
    // a change here. The troff form is wrapped in an indented, unfilled block, which keeps troff
    // from joining the lines.
    std::string text = troff ? ".RS\n.nf\n" : "";
    for (const TTermRow& row : kTermTable) {
        std::string line = std::string(troff ? "" : "  ") + std::string(row.Name);
        // Pads the name so that the formulas line up: "  IA" has 4 characters and grows to 9, so
        // its formula starts in the tenth column. A name that already fills 9 gets a single blank,
        // which keeps it apart from its formula at the cost of the alignment.
        line.resize(line.size() < 9 ? 9 : line.size() + 1, ' ');
        line += row.Offsets;
        // troff prints a bare "-" as a hyphen and "\-" as a minus sign, so each one gets a
        // backslash. The insertion moves the "-" to at + 1, and the step of 2 goes past it; a step
        // of 1 would find the same "-" again and never end.
        if (troff)
            for (std::size_t at = 0; (at = line.find('-', at)) != std::string::npos; at += 2)
                line.insert(at, "\\");
        text += line + "\n";
    }
    return text + (troff ? ".fi\n.RE\n" : "");
}

// Every option of varn-track, in the order --help and the manual list them. A new option is one
// more row: its names, its value's name, its line in --help, its paragraph in the manual, and
// what it stores.
std::vector<TOptionRow> OptionRows(TTrackOptions& options)
{
    // A shorthand for the rows below. A lambda that captures `sun` by reference refers to
    // options.Sun itself and not to this local name, so the rows stay valid after the return for
    // as long as `options` does.
    TSunOptions& sun = options.Sun;
    return {
        {"--ini", "", "FILE",
         "read the station settings from FILE instead of VARNL.INI\n"
         "beside varn-track; they are read afresh for each file",
         "Read the station settings from\n.I FILE\ninstead of\n.I VARNL.INI\nbeside\n"
         ".BR varn\\-track ;\nthey are read afresh for each coordinate file.\n",
         PathOption(options.SettingsPath, "needs a FILE")},
        {"--ephemeris", "", "WORD",
         "the Sun to compare with: theory is the window program's\n"
         "compact theory (0.005 to 0.012 degrees from the true Sun);\n"
         "precise is ERFA's apparent topocentric Sun (IAU 2006/2000A,\n"
         "within 1\" of it), for which the file's clock less the\n"
         "settings' Zone is UTC. Default: precise with --model,\n"
         "--residuals or --plot, else theory (as the window plots)",
         "The Sun to compare with.\n"
         ".B theory\n"
         "is the window program's compact theory, 0.005 to 0.012 degrees\n"
         "from the true Sun; its output is the window program's.\n"
         "It is the default for plain rows and\n"
         ".BR \\-\\-summary ;\n"
         "with\n"
         ".BR \\-\\-model \", \" \\-\\-residuals \" or \" \\-\\-plot\n"
         "it is used only when asked for, and then standard error says once that the\n"
         "model absorbs its error.\n"
         ".B precise\n"
         "is ERFA's apparent topocentric Sun (IAU 2006/2000A precession and nutation,\n"
         "light time, annual and diurnal aberration, parallax; polar motion zero),\n"
         "within 1 arcsecond of it.\n"
         "For it the file's clock less the settings' Zone is UTC, and TT comes from\n"
         "ERFA's leap\\-second table; for a year outside that table (before 1960, or more\n"
         "than five years after its release) it goes on with ERFA's value and warns\n"
         "once per file.\n",
         [&options](const std::string& value, std::string& reason) {
             // Theory is also what stands when nothing was asked for, so the value alone cannot
             // tell a choice from the default. ParseOptions needs the difference: it changes an
             // unasked theory to precise for --model or --plot, but leaves "--ephemeris theory"
             // alone. A refused word fails the whole line, so setting the flag first does no harm.
             options.EphemerisGiven = true;
             // The order of the words here is the order in which the refusal lists them: takes
             // theory or precise, not 'x'.
             static constexpr TWord<TEphemeris> kWords[] = {{"theory", TEphemeris::Theory},
                                                            {"precise", TEphemeris::Precise}};
             return ParseWord(value, kWords, options.Sun.Ephemeris, reason);
         }},
        {"--dut1", "", "SECONDS", "UT1-UTC for the precise Sun, seconds, -0.9 to 0.9\n(default 0)",
         "UT1\\-UTC for the precise Sun, seconds, \\-0.9 to 0.9 (default 0).\n",
         [&options](const std::string& value, std::string& reason) {
             // "--dut1 0" stores the same number as the default, so this flag is what lets
             // CheckCombination refuse it beside --eop.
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
         [&options, &sun](const std::string& value, std::string& reason) {
             // "--refraction none" leaves the same model as no option at all; the flag keeps the
             // two cases apart.
             options.RefractionGiven = true;
             using Refraction::TModel;
             static constexpr TWord<TModel> kWords[] = {
                 {"none", TModel::None}, {"radio", TModel::Radio}, {"optical", TModel::Optical}};
             return ParseWord(value, kWords, sun.RefractionModel, reason);
         }},
        {"--pressure", "", "HPA",
         "air pressure at the station, hPa, 0 to 1200 (default: the\n"
         "standard atmosphere at StHeight, 1013.25 at sea level)",
         "Air pressure at the station, hPa, 0 to 1200 (default: the standard atmosphere\n"
         "at StHeight, 1013.25 hPa at sea level).\n",
         [&sun](const std::string& value, std::string& reason) {
             // Read into a local and stored only once it has passed, so a refused value leaves the
             // pressure as it was. That matters because an unset pressure has a meaning of its
             // own: the standard atmosphere at the station's height.
             double pressure;
             if (!ParseNumberIn(value, 0, kMaxPressure, false, "lie within 0 to 1200 hPa", pressure,
                                reason))
                 return false;
             sun.Pressure = pressure;
             return true;
         }},
        {"--temperature", "", "CELSIUS",
         "air temperature at the station, degrees Celsius, -90 to 60\n"
         "(default 10)",
         "Air temperature at the station, degrees Celsius, \\-90 to 60 (default 10).\n",
         NumberOption(sun.Temperature, kMinTemperature, kMaxTemperature, false,
                      "lie within -90 to 60 degrees Celsius")},
        {"--humidity", "", "PERCENT", "relative humidity, percent, 0 to 100 (default 50)",
         "Relative humidity, percent, 0 to 100 (default 50).\n",
         NumberOption(sun.HumidityPercent, 0, 100, false, "lie within 0 to 100 percent")},
        {"--wavelength", "", "MICRONS",
         "wavelength of the optical refraction, micrometres, above\n"
         "0 and at most 100 (longer waves are radio; default 0.55)",
         "Wavelength of the optical refraction, micrometres, above 0 and at most 100\n"
         "(default 0.55); longer waves are radio:\n"
         ".BR \"\\-\\-refraction radio\" .\n",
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
         "the records of every FILE together by least squares\n"
         "through the mount's exact geometry: a comma-separated\n"
         "list of the terms below (any order), all (IA, IE, CA,\n"
         "NPAE, AN, AW, TF), or auto: the subset with the lowest\n"
         "Bayesian information criterion; all or auto may begin a\n"
         "list of harmonics (all,HASA,HACA, auto,HESE,HECE2).\n"
         "Prints term,value_arcsec,sigma_arcsec,note per\n"
         "term (notes: correlated R with TERM, not determined,\n"
         "fixed, not significant) and lines of counts and rms,\n"
         "arcseconds. Sigmas count the effective number of records\n"
         "(the residuals' correlation from record to record). A\n"
         "FILE that did not load completely is left out",
         "In place of the rows, fit the pointing model's\n"
         ".I TERMS\n"
         "by least squares to the records of every\n"
         ".I FILE\n"
         "together: a comma\\-separated list of the terms below in any order,\n"
         ".B all\n"
         "(the seven standard terms IA, IE, CA, NPAE, AN, AW, TF) or\n"
         ".BR auto ;\n"
         ".B all\n"
         "or\n"
         ".B auto\n"
         "may begin a list of harmonic terms\n"
         ".RB ( all,HASA,HACA,HECE ).\n"
         "Each term's effect on the offsets, arcseconds, A and E the Sun's azimuth and\n"
         "elevation, dA and dE the encoders minus the Sun (dA cos E the offset along the\n"
         "sky):\n" +
             TermFormulas(true) +
             "The harmonic terms take up an uneven azimuth track and a sag that varies with\n"
             "angle; their A and E are the angles through which the mount's axes have turned,\n"
             "as for TF's sag. HECE is TF under another name: with both, HECE is held.\n"
             "The fit minimises the residuals of the mount's exact geometry (its rotations),\n"
             "starting from the solution of these linear equations and iterating until the\n"
             "step is below 1e\\-6 arcseconds (at most 20 iterations; it says so when it does\n"
             "not converge); the linear equations give the sigmas.\n"
             "Prints the line\n"
             ".BR term,value_arcsec,sigma_arcsec,note ,\n"
             "one line per term in the order above, and the lines\n"
             ".B # records N, used N, rejected N, left out N, effective N; rms before X, after Y "
             "arcsec\n"
             "and, with rejection,\n"
             ".BR \"# rms after of all records Z arcsec\" .\n"
             "A term is held at 0 only when the data cannot estimate it at all, with the note\n"
             ".B not determined: no data\n"
             "or\n"
             ".B not determined: confused with\n"
             "and the terms that carry the same pattern (IA+CA);\n"
             "every other term is fitted, and one whose correlation with another reaches\n"
             "0.99 has the note\n"
             ".B correlated\n"
             "R\n"
             ".B with\n"
             "TERM: its sigma is then large, as the data make it.\n"
             "Sigmas count the effective number of records: each file's n (1 \\- r) / (1 + r),\n"
             "r the lag\\-one autocorrelation of its residuals after the fit, since a\n"
             "tracking run's errors are correlated from one record to the next.\n"
             ".B auto\n"
             "fits every subset of the terms (not fixed) and keeps the one with the lowest\n"
             "Bayesian information criterion, computed with the effective number of records;\n"
             "with more than 12 terms to choose among it goes by steps instead, from the\n"
             "best subset of the seven standard terms among them, each step putting in or\n"
             "taking out the one term that lowers the criterion most, until none does;\n"
             "the terms it leaves out print\n"
             ".BR \"not significant\" .\n"
             "Records without a Sun point, of a Sun outside\n"
             ".B \\-\\-min\\-el\n"
             "to\n"
             ".BR \\-\\-max\\-el ,\n"
             "or of a file that did not load completely are left out; such a file is left\n"
             "out as a whole, and standard error says\n"
             ".RI \\(dq FILE \": left out of the model\\(dq.\"\n"
             "Without\n"
             ".B \\-\\-refraction\n"
             "standard error says once that no refraction is applied: a radio antenna\n"
             "points at the refracted Sun and should give\n"
             ".BR \"\\-\\-refraction radio\" .\n"
             "Cannot be used with\n"
             ".BR \\-\\-summary .\n",
         [&options](const std::string& value, std::string& reason) {
             std::string error;
             // The list is read into a local, so the options change only when the whole list is
             // good. The assignments below replace what an earlier --model stored: with the option
             // given twice the last list counts, unlike --fix, whose terms add up.
             TTermList list;
             if (!ParseTermList(value, true, list, error)) {
                 reason = "takes a list of terms (" + Quoted(value) + "): " + error;
                 return false;
             }
             options.Terms = std::move(list.Terms);
             // Kept beside the full list because naming a term and getting it through "all" differ
             // for --fix: a fixed term that was named is an error in CheckModelRules, while one
             // that came with "all" is quietly taken out in ParseOptions.
             options.NamedTerms = std::move(list.Named);
             options.AllTerms = list.All;
             options.ChooseTerms = list.Choose;
             // Set last, and returned as the option's success. The checks go by this flag and not
             // by whether the list of terms is empty.
             return options.Model = true;
         }},
        {"--fix", "", "TERM=VALUE[,TERM=VALUE...]",
         "with --model: hold these terms at these values,\n"
         "arcseconds, and fit the rest",
         "With\n"
         ".BR \\-\\-model :\n"
         "hold these terms at these values, arcseconds (from an earlier campaign with a\n"
         "wider sky), apply them through the exact geometry and fit the rest; their rows\n"
         "print the value and the note\n"
         ".BR fixed .\n"
         "A fixed term need not be in\n"
         ".IR TERMS ;\n"
         "one that is (by name) is a usage error.\n",
         [&options](const std::string& value, std::string& reason) {
             return ParseFixedTerms(value, options.Fixed, reason);
         }},
        {"--weights", "", "WORD",
         "with --model: run (default) weights each FILE's records by\n"
         "the inverse square of its own rms after the fit; equal\n"
         "weights every record alike",
         "With\n"
         ".BR \\-\\-model :\n"
         ".B run\n"
         "(the default) weights each file's records by the inverse square of that file's\n"
         "own rms after the fit, iterated with the fit, so that a noisy run does not drag\n"
         "the others;\n"
         ".B equal\n"
         "weights every record alike.\n",
         [&options](const std::string& value, std::string& reason) {
             static constexpr TWord<TRunWeights> kWords[] = {{"equal", TRunWeights::Equal},
                                                             {"run", TRunWeights::Run}};
             // Read into a local because options.Weights is an optional that has to stay empty
             // unless the option is given: CheckModelRules takes a set value, even the default
             // "run", as a use of --weights that needs --model.
             TRunWeights weights;
             if (!ParseWord(value, kWords, weights, reason))
                 return false;
             options.Weights = weights;
             return true;
         }},
        {"--clip", "", "K",
         "with --model: reject a record whose elevation or cross-\n"
         "elevation residual lies more than K x 1.4826 x MAD from\n"
         "that axis's median, rounds repeated until nothing\n"
         "changes; K is 0 (keep every record) or at least 2\n"
         "(default 4)",
         "With\n"
         ".BR \\-\\-model :\n"
         "reject a record whose elevation or cross\\-elevation residual after the current\n"
         "fit lies more than\n"
         ".I K\n"
         "\\(mu 1.4826 \\(mu MAD (of that axis's residuals of the records in use,\n"
         "standardised by their file's weight) from that axis's median; the first round\n"
         "judges the residuals before any fit; rounds repeat until nothing changes (at\n"
         "most 20).\n"
         ".I K\n"
         "is 0 (keep every record) or at least 2 (default 4).\n",
         [&options](const std::string& value, std::string& reason) {
             double clip;
             if (!ParseNumberIn(value, 0, kUnbounded, false, "be 0 or at least 2", clip, reason))
                 return false;
             // The allowed values are 0 and then everything from kMinimumClip up, which one range
             // cannot express. The reader above shuts out negative numbers, and this test the gap:
             // 1.5 is refused, 2 passes, and 0 passes because it is not above 0. Storing into the
             // optional afterwards lets CheckModelRules see that --clip was given.
             if (clip > 0 && clip < kMinimumClip) {
                 reason = "must be 0 or at least 2 (a smaller K rejects good records), not " +
                          Quoted(value);
                 return false;
             }
             options.Clip = clip;
             return true;
         }},
        {"--rejected", "", "FILE",
         "with --model: write the rejected records to FILE as CSV\n"
         "file,t,d_el,d_xel,axis (arcseconds after the fit)",
         "With\n"
         ".BR \\-\\-model :\n"
         "write the rejected records to\n"
         ".I FILE\n"
         "as CSV\n"
         ".B file,t,d_el,d_xel,axis\n"
         "(axis el, xel or both; the residuals in arcseconds after the final fit), after\n"
         "the comment line that names the Sun and the air.\n",
         PathOption(options.RejectedPath, "needs a FILE")},
        {"--min-el", "", "DEG",
         "with --model: leave out records of a Sun below DEG\n"
         "(default 10: refraction is uncertain lower); with\n"
         "--commands: write no record of a Sun below DEG",
         "With\n.BR \\-\\-model :\n"
         "leave out the records of a Sun below\n.I DEG\n"
         "(default 10: refraction is uncertain lower).\n"
         "With\n.BR \\-\\-commands :\n"
         "write no record of a Sun (refracted as chosen) below\n.I DEG\n(default 10).\n",
         ElevationOption(options.MinElevation)},
        {"--max-el", "", "DEG",
         "with --model: leave out records of a Sun above DEG\n"
         "(default 85: the azimuth is ill-defined higher)",
         "With\n"
         ".BR \\-\\-model :\n"
         "leave out the records of a Sun above\n"
         ".I DEG\n"
         "(default 85: the azimuth is ill\\-defined higher).\n",
         ElevationOption(options.MaxElevation)},
        {"--offsets", "", "",
         "every FILE is a measured offsets table (one row per\n"
         "map: time, az, el, d_el, d_az or d_xel, optionally\n"
         "pressure, temperature, humidity, weight) in place of a\n"
         "coordinate file; with --summary, --model or --check-sun.\n"
         "The source position is the Sun's, as the table gives it",
         "Every\n.I FILE\n"
         "is a table of pointing offsets measured at the station in place of a\n"
         "coordinate file: text in UTF\\-8 or Windows\\-1251, lines beginning with # and\n"
         "blank lines are comments, the first other line is the header of the columns'\n"
         "names (case\\-insensitive); fields are separated by tabs, commas or semicolons\n"
         "(the header's first one decides) or else by runs of blanks.\n"
         "The columns:\n.B time\n"
         "(ISO 8601, 2025\\-01\\-03T00:17:27.951Z or 2025\\-01\\-03 00:17:27, with Z, an\n"
         "offset +hh:mm or none, then UTC),\n.BR az ,\n.B el\n(degrees),\n.BR d_el ,\n"
         "and\n.B d_az\n(the raw azimuth difference) or\n.B d_xel\n"
         "(the azimuth difference times cos E), observed minus source; optionally\n"
         ".B pressure\n(hPa),\n.B temperature\n(degrees Celsius),\n.B humidity\n"
         "(percent; a column whose every value is at most 1 is a fraction, and standard\n"
         "error says so) and\n.B weight\n"
         "(relative, 1e\\-30 to 1e30: the model weighs each row's two equations by it,\n"
         "scaled to a mean of 1 over the table's rows, beside the tables' own weights of\n"
         ".BR \\-\\-weights ).\n"
         "NaN, an empty field and \\- are absent.\n"
         "Each row is a record whose Sun is the table's source position, used as given:\n"
         ".BR \\-\\-model \" (with its rules), \" \\-\\-summary \" and \" \\-\\-plot\n"
         "take the rows as they take a coordinate file's records, the time since the\n"
         "table's first row in place of the time since the start, and the first row's\n"
         "time (UTC) as the start.\n"
         "A table that breaks a rule fails with a message naming the file, the line and\n"
         "the field\n(FILE:17: time: \\(aq2025\\-13\\-03\\(aq is not a date)\n"
         "and is left out of the model.\n"
         "Needs\n.BR \\-\\-summary \", \" \\-\\-model \" or \" \\-\\-check\\-sun :\n"
         "a table has no rows of tracks to print.\n",
         FlagOption(options.Offsets)},
        {"--columns", "", "ROLE=NAME[,...]",
         "with --offsets: the columns' names where they are not the\n"
         "roles' own (time, az, el, d_el, d_az, d_xel, pressure,\n"
         "temperature, humidity, weight):\n"
         "time=timestamp,az=azimuth,el=elevation",
         "With\n.BR \\-\\-offsets :\n"
         "the names of the columns whose names are not their roles' own\n"
         "(time, az, el, d_el, d_az, d_xel, pressure, temperature, humidity, weight), as\n"
         ".BR time=timestamp,az=azimuth,el=elevation,d_az=offset_az,d_el=offset_el .\n"
         "An unknown role, a role given twice and two roles on one column are usage\n"
         "errors.\n",
         [&options](const std::string& value, std::string& reason) {
             // The parser fills options.OffsetsRead.Columns directly and explains a failure in
             // `error`; the text around it adds the expected form and the value as typed, since
             // that error alone would not show which argument it is about.
             std::string error;
             if (!OffsetsTable::ParseColumnMapping(value, options.OffsetsRead.Columns, error)) {
                 reason = "takes ROLE=NAME[,ROLE=NAME...] (" + Quoted(value) + "): " + error;
                 return false;
             }
             return true;
         }},
        {"--offset-unit", "", "WORD",
         "with --offsets: the unit of the offsets, arcsec (default),\n"
         "arcmin or deg; positions are degrees",
         "With\n.BR \\-\\-offsets :\n"
         "the unit of the offsets,\n.B arcsec\n(the default),\n.B arcmin\nor\n.BR deg ;\n"
         "positions are always degrees.\n",
         [&options](const std::string& value, std::string& reason) {
             // The parser answers only yes or no, so the message has to list the units itself. A
             // unit added to ParseOffsetUnit needs adding here and in the help texts as well.
             if (OffsetsTable::ParseOffsetUnit(value, options.OffsetsRead.Unit))
                 return true;
             reason = "takes arcsec, arcmin or deg, not " + Quoted(value);
             return false;
         }},
        {"--position", "", "WORD",
         "with --offsets: whose position az and el are, antenna\n"
         "(default: the observed one) or source; the other follows\n"
         "from the offsets",
         "With\n.BR \\-\\-offsets :\n"
         "whose position the columns az and el hold,\n.B antenna\n"
         "(the default: the observed position) or\n.BR source ;\n"
         "the other follows from the offsets.\n",
         [&options](const std::string& value, std::string& reason) {
             // As with the unit, the accepted words are spelled out in the message by hand and
             // have to follow ParsePosition.
             if (OffsetsTable::ParsePosition(value, options.OffsetsRead.Position))
                 return true;
             reason = "takes antenna or source, not " + Quoted(value);
             return false;
         }},
        {"--check-sun", "", "",
         "with --offsets: in place of any other output, compare each\n"
         "row's source position with the precise Sun (refraction as\n"
         "chosen, a row's own air where the table gives it) and\n"
         "print per FILE: FILE: Sun check: rms X, largest Y arcsec,\n"
         "N rows (angular separations)",
         "With\n.BR \\-\\-offsets ,\n"
         "in place of any other output: compare each row's source position with the\n"
         "precise Sun at the row's time at the settings' station, refracted as\n"
         ".B \\-\\-refraction\n"
         "chooses with the air of the options, each of pressure, temperature and\n"
         "humidity replaced by the row's own where the table has it, and print for each\n"
         ".I FILE\nthe line\n"
         ".RI \\(dq FILE \": Sun check: rms \" X \", largest \" Y \" arcsec, \" N \" rows\\(dq\"\n"
         "of the angular separations.\n"
         "It tells whether the table's positions are the Sun's, and which column is which.\n"
         "Not with\n.BR \\-\\-summary \", \" \\-\\-model \", \" \\-\\-plot\n"
         "or the theory's Sun.\n",
         FlagOption(options.CheckSun)},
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
             // The start is kept twice: as a value to compute and compare with, and as typed,
             // because CheckCommands quotes it in its messages and builds the suggested file name
             // from it.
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
        {"--jobs", "-j", "N",
         "run on N threads (at most 256; by default one per core):\n"
         "files side by side and a large file in chunks; the output\n"
         "is the same for any N",
         "Run on\n.I N\nthreads (at most 256), by default one per core: the files side by side "
         "and a\nlarge file in chunks. The output is the same for every\n.IR N ,\n"
         "each file's in the order of the arguments.\n",
         [&options](const std::string& value, std::string& reason) {
             long long jobs = 0;
             // The upper limit is what an unsigned can hold, so the cast below loses nothing. With
             // a 32-bit unsigned, 4294967296 is refused here instead of wrapping round to 0
             // threads.
             if (!ParseWholeIn(value, 1, std::numeric_limits<unsigned>::max(),
                               "needs a whole number of threads above 0", jobs, reason))
                 return false;
             // Too many threads are cut down and not refused: 1000 runs on 256, the limit that the
             // help states. A number below 1 has already been refused by the reader.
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
    // The table holds references into `options` through its rows. It may be returned and moved
    // freely, but must not be used after `options` is gone.
    return TOptionTable("varn-track", OptionRows(options));
}

// The options that were given but do nothing in the chosen mode, each said once.
std::vector<std::string> OptionsWithoutEffect(const TTrackOptions& options,
                                              const std::vector<std::string>& given)
{
    // Goes by the names the parser noted, because a value equal to its default leaves no trace in
    // the options. `given` holds long names, so a lookup has to use the long form even for an
    // option typed by its short one.
    const auto wasGiven = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    std::vector<std::string> notes;
    // Adds a note only if the user typed the option, so the code below can name every option that
    // a mode ignores without asking each time.
    const auto note = [&](std::string_view name, const std::string& because) {
        if (wasGiven(name))
            notes.push_back("option " + Quoted(name) + " has no effect " + because);
    };
    // CheckCombination has refused --summary together with --model by the time this runs, so at
    // most one of the two notes on --residuals is made.
    if (options.Summary)
        note("--residuals", "with '--summary'");
    if (options.Model)
        note("--residuals", "with '--model'");
    if (options.Offsets && !options.CheckSun) {
        // The tables' source positions are the Sun's: no Sun is computed.
        for (std::string_view sun : {"--ephemeris", "--dut1", "--eop", "--refraction", "--pressure",
                                     "--temperature", "--humidity", "--wavelength"})
            note(sun, "with '--offsets' (the tables' source positions are used as given)");
        // Leaves early because the tests below would name --dut1 and the air options a second
        // time, for another reason. With --check-sun the Sun is computed after all, so that case
        // goes on to them.
        return notes;
    }
    // Relies on ParseOptions having settled the default Sun already. With "--model all --dut1 0.1"
    // the Sun is precise by now and no note is made; run any earlier, this would claim that the
    // option does nothing.
    if (options.Sun.Ephemeris == TEphemeris::Theory)
        note("--dut1", "with the theory's Sun (without '--ephemeris precise')");
    // Without refraction none of the four air options is used; with radio only the wavelength is
    // idle, as that model does not depend on frequency; with optical all four count, so there is
    // no branch for it.
    if (options.Sun.RefractionModel == Refraction::TModel::None) {
        for (std::string_view air : {"--pressure", "--temperature", "--humidity", "--wavelength"})
            note(air, "without '--refraction'");
    } else if (options.Sun.RefractionModel == Refraction::TModel::Radio) {
        note("--wavelength", "with '--refraction radio'");
    }
    return notes;
}

// The rules of the model need it, and go together.
bool CheckModelRules(const TTrackOptions& options, std::string& error)
{
    // Each entry pairs "was it given" with the name to report, and the first one that lacks
    // --model is reported, in this order. Clip, Weights and MaxElevation are optionals and so
    // count as given even when set to their defaults. --min-el is left out because it serves a
    // second mode.
    const std::pair<bool, const char*> rules[] = {
        {options.Clip.has_value(), "--clip"},
        {!options.Fixed.empty(), "--fix"},
        {options.Weights.has_value(), "--weights"},
        {!options.RejectedPath.empty(), "--rejected"},
        {options.MaxElevation.has_value(), "--max-el"},
    };
    for (const auto& [given, name] : rules) {
        if (given && !options.Model) {
            error = std::string("option '") + name + "' needs '--model'";
            return false;
        }
    }
    // The lowest elevation serves the model and the commanded run.
    if (options.MinElevation && !options.Model && options.CommandsPath.empty()) {
        error = "option '--min-el' needs '--model' or '--commands'";
        return false;
    }
    // Compares with the named terms and not with the full list, so "--model all --fix TF=25" is
    // fine, while "--model IA,TF --fix TF=25" is refused: there the user asked for TF to be both
    // fitted and held.
    for (const auto& [term, value] : options.Fixed) {
        if (std::find(options.NamedTerms.begin(), options.NamedTerms.end(), term) !=
            options.NamedTerms.end()) {
            error = "term " + std::string(TermName(term)) +
                    " is both fixed ('--fix') and fitted ('--model')";
            return false;
        }
    }
    // A limit that was not given takes its default, so one given alone is held against the other's
    // default. With the defaults of 10 and 85 that the help states, "--model all --min-el 86" is
    // refused. Equal limits are refused too, as they would leave practically no range of
    // elevation.
    if (options.MinElevation.value_or(kDefaultMinElevation) >=
        options.MaxElevation.value_or(kDefaultMaxElevation)) {
        error = "option '--min-el' must be below '--max-el'";
        return false;
    }
    return true;
}

// --commands: what it needs and what it cannot go with, once all are read.
bool CheckCommands(TTrackOptions& options, const std::vector<std::string>& given,
                   std::string& error)
{
    // Looks the options up by name because --step has a default and a value equal to it could not
    // be told from no option at all.
    const auto wasGiven = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    // Without --commands its companions would be read and then ignored, so each is refused by
    // name. Nothing else here applies then, and the options are left unchanged.
    if (options.CommandsPath.empty()) {
        for (std::string_view name : {"--start", "--seconds", "--step"})
            if (wasGiven(name)) {
                error = "option " + Quoted(name) + " needs '--commands'";
                return false;
            }
        return true;
    }
    // This mode reads no files, which is why ParseOptions lets an empty file list through when
    // --commands is given. The message shows the first operand, often a value that lost its
    // option.
    if (!options.Files.empty()) {
        error = "option '--commands' takes no FILE, not " + Quoted(options.Files.front());
        return false;
    }
    // --clip is tested here although it belongs to --model. CheckModelRules, which runs later,
    // would otherwise complain of a missing --model, and adding that would not help, since it
    // cannot go with --commands either.
    for (std::string_view name : {"--summary", "--residuals", "--model", "--clip", "--plot"})
        if (wasGiven(name)) {
            error = "options '--commands' and " + Quoted(name) + " cannot be used together";
            return false;
        }
    // At this point theory may be no more than the untouched default, so it is refused only if
    // --ephemeris was typed.
    if (options.Sun.Ephemeris == TEphemeris::Theory && wasGiven("--ephemeris")) {
        error = "option '--commands' follows the precise Sun, not '--ephemeris theory'";
        return false;
    }
    // Set here and not with the other defaults in ParseOptions because CheckCombination runs in
    // between and refuses --eop unless the Sun is precise. This way --commands works with --eop
    // without a further --ephemeris precise. It is also the reason why `options` is not const
    // here.
    options.Sun.Ephemeris = TEphemeris::Precise;
    // --step is not asked for, since it has a default; a start and a length have none that would
    // make sense.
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
    // The step is above 0 by its row's own check, so the division is defined. A full 31622400
    // seconds at a step of 0.1 makes 316224000 records and passes; at 0.01 it makes 3162240000 and
    // is refused.
    if (options.CommandsSeconds / options.CommandsStep > kMaxCommandRecords) {
        error = "option '--commands' would write more than " +
                std::to_string(std::int64_t(kMaxCommandRecords)) +
                " records: a longer '--step' or fewer '--seconds'";
        return false;
    }
    // The station's own files carry their start in the name; a file that does not would load
    // without a Sun.
    if (CoordFile::StartTimeFromName(options.CommandsPath) != options.CommandsStart) {
        // The message offers a name that would pass, made from the start as typed: for --start
        // 20250103-0017 it is 20250103-0017.CRD.
        error = "option '--commands' writes a file named after its start, as " +
                options.CommandsStartText + ".CRD; " + Quoted(options.CommandsPath) +
                " does not carry the start " + options.CommandsStartText;
        return false;
    }
    return true;
}

// The offsets tables' options need --offsets, and a table needs an output that takes its
// rows; --check-sun is an output of its own.
bool CheckOffsets(const TTrackOptions& options, const std::vector<std::string>& given,
                  std::string& error)
{
    const auto wasGiven = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    // The flag and the names have to be asked separately: "--offset-unit arcsec" stores what is
    // the default anyway, so only the list of given names shows that the option was used without
    // --offsets.
    if (!options.Offsets) {
        for (std::string_view name : {"--columns", "--offset-unit", "--position", "--check-sun"}) {
            if (wasGiven(name)) {
                error = "option " + Quoted(name) + " needs '--offsets'";
                return false;
            }
        }
        return true;
    }
    // Handled before the test for an output further down, because --check-sun counts as one. It
    // replaces all other output, so any option that asks for another kind is refused instead of
    // being dropped silently.
    if (options.CheckSun) {
        const std::pair<bool, const char*> others[] = {{options.Summary, "--summary"},
                                                       {options.Model, "--model"},
                                                       {!options.PlotPath.empty(), "--plot"}};
        for (const auto& [other, name] : others) {
            if (other) {
                error =
                    std::string("options '--check-sun' and '") + name + "' cannot be used together";
                return false;
            }
        }
        // The default Sun has not been settled yet when this runs, so theory alone proves nothing
        // and EphemerisGiven has to be asked as well. If the user did not choose, ParseOptions
        // switches to the precise Sun afterwards.
        if (options.EphemerisGiven && options.Sun.Ephemeris == TEphemeris::Theory) {
            error = "option '--check-sun' compares with the precise Sun, not the theory's "
                    "('--ephemeris theory')";
            return false;
        }
        return true;
    }
    // --plot by itself does not count as an output here: the pictures of a table come beside a
    // summary or a model.
    if (!options.Summary && !options.Model) {
        error = "option '--offsets' needs '--summary', '--model' or '--check-sun': an offsets "
                "table has no rows of tracks to print";
        return false;
    }
    return true;
}

// Checks the options that depend on one another, once all are read.
bool CheckCombination(const TTrackOptions& options, std::string& error)
{
    // Tested first because the rules that follow, and the notes on --residuals later, take it that
    // at most one of the two is set.
    if (options.Model && options.Summary) {
        error = "options '--model' and '--summary' cannot be used together";
        return false;
    }
    if (!CheckModelRules(options, error))
        return false;
    // Tested here and not when --wavelength is read, because the kind of refraction may come later
    // on the line. So "--wavelength 200 --refraction radio" gets through, with a note that the
    // wavelength has no effect, while the same with optical is refused; exactly 100 passes.
    if (options.Sun.RefractionModel == Refraction::TModel::Optical &&
        options.Sun.Wavelength > kMaxOpticalWavelength) {
        error = "option '--wavelength' must be at most 100 micrometres with '--refraction "
                "optical' (longer waves take '--refraction radio')";
        return false;
    }
    // Both options supply UT1-UTC, and neither has a natural claim to win, so giving both is an
    // error even when --dut1 is 0.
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
    // A path to a picture can hold one picture, so several files would overwrite one another
    // there. The drift picture is the exception, as it shows all runs in one; its flag has to be
    // set before this check, which ParseOptions takes care of.
    if (IsPicturePath(options.PlotPath)) {
        if (options.Files.size() > 1 && !options.DriftPicture) {
            error = "option '--plot' with a .png, .svg or .pdf file takes one FILE";
            return false;
        }
        return true;
    }
    // One picture per file in the directory: two with one name would lose the first.
    std::set<std::string> names;
    // The model's own picture goes into the same directory, so its name is entered first. A FILE
    // whose picture would have that name is then caught as a duplicate like any other.
    if (options.Model)
        names.insert(kModelPictureName);
    for (const std::string& file : options.Files) {
        // insert reports false in `second` for a name already taken, for instance when the same
        // FILE is given twice. Finding this here stops the run before anything is drawn; otherwise
        // the later picture would replace the earlier one without a word.
        if (!names.insert(RunPictureName(file)).second) {
            error = "option '--plot' would draw two pictures to " + Quoted(RunPictureName(file)) +
                    " (FILE " + Quoted(file) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace

// The text is put together on the first call and kept in a static, so the returned reference stays
// good and later calls cost little. The synopsis at the top is written by hand and does not follow
// the option rows; the option list and the term formulas do.
const std::string& UsageText()
{
    // The rows need an options object to refer to, but making the help text applies no option, so
    // its contents do not matter. It outlives the temporary table below, which is all that the
    // references in the rows require.
    TTrackOptions unused;
    static const std::string text =
        std::string(
            "Usage: varn-track [--ini FILE] [--ephemeris theory|precise] [--dut1 SECONDS]\n"
            "                  [--refraction none|radio|optical] [--pressure HPA]\n"
            "                  [--temperature CELSIUS] [--humidity PERCENT]\n"
            "                  [--wavelength MICRONS] [--residuals]\n"
            "                  [--summary | --model TERMS [--clip K]] [--apply-model FILE]\n"
            "                  [--plot PATH] [-j N]\n"
            "                  [--offsets [--columns ROLE=NAME,...] [--check-sun]] FILE...\n"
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
        "Pointing model terms, arcseconds, A, E the Sun's azimuth and elevation, dA, dE\n"
        "the encoders minus the Sun (all: the first seven; harmonics are named):\n" +
        TermFormulas(false) +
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

// Gives the manual's option section from the same rows as --help. Unlike the usage text it is
// built anew on each call and returned by value.
std::string ManualOptions()
{
    TTrackOptions unused;
    return OptionTable(unused).ManualList();
}

// Builds the whole table for one line, so that the wording stays with the table. That is cheap
// enough for something printed once, after a usage error.
std::string TryHelpText()
{
    TTrackOptions unused;
    return OptionTable(unused).TryHelp();
}

// Expects `options` fresh from its defaults: flags are only ever set here and fixed terms only
// added, so values from an earlier line would mix with the new ones. On false `error` holds the
// message, and `options` may be half filled, since each option is stored as soon as it is read; it
// should not be used then.
bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error)
{
    TParsedLine parsed;
    if (!OptionTable(options).Parse(args, parsed, error))
        return false;
    // --help and --version end the reading where they stand, so the rest of the line is unknown
    // and must not be judged. Leaving here lets "varn-track --help" succeed without a FILE. Files
    // stays unfilled in that case.
    if (options.Action != TTrackAction::Track)
        return true;
    options.Files = std::move(parsed.Operands);
    // --commands writes a file instead of reading any, so it is the one mode that may go without
    // operands; CheckCommands in turn refuses them.
    if (options.Files.empty() && options.CommandsPath.empty()) {
        error = "no FILE given";
        return false;
    }
    // Has to be known before CheckCombination, which would otherwise refuse a single picture for
    // several files. All three conditions are needed: with --summary and a .png path but no
    // --apply-model, the path is an ordinary picture and takes one FILE.
    options.DriftPicture =
        options.Summary && !options.ApplyModelPath.empty() && IsPicturePath(options.PlotPath);
    // The order matters. CheckCommands comes first because it makes the Sun precise, which
    // CheckCombination asks for with --eop. The chain stops at the first failure, so `error` holds
    // the message of that one rule.
    if (!CheckCommands(options, parsed.Given, error) ||
        !CheckOffsets(options, parsed.Given, error) || !CheckCombination(options, error))
        return false;
    // Arcsecond work compares with the true Sun unless told otherwise.
    // (--residuals only where it has an effect: beside plain rows.)
    const bool residualRows = options.Residuals && !options.Summary && !options.Model;
    // Runs after the checks, which still have to tell a typed theory from the default, and before
    // the notes, which go by the Sun in use. "--summary" alone keeps the theory, and so does
    // "--summary --residuals", as --residuals does nothing there; adding --plot makes the Sun
    // precise.
    if (!options.EphemerisGiven &&
        (options.Model || residualRows || !options.PlotPath.empty() || options.CheckSun))
        options.Sun.Ephemeris = TEphemeris::Precise;
    // With "all" the fixed terms are taken out of the fit instead of being an error: "--model all
    // --fix TF=25" fits IA, IE, CA, NPAE, AN and AW and holds TF. Left in, TF would be both held
    // and fitted. Terms that were named cannot clash here, because CheckModelRules has refused
    // them.
    if (options.AllTerms) {
        std::erase_if(options.Terms, [&](TTerm term) {
            return std::any_of(options.Fixed.begin(), options.Fixed.end(),
                               [&](const auto& fixed) { return fixed.first == term; });
        });
    }
    // Comes last because the notes depend on the final choice of Sun and on the combinations that
    // the checks have ruled out. They are handed over in the options and do not make the parsing
    // fail.
    options.NoEffect = OptionsWithoutEffect(options, parsed.Given);
    return true;
}

}  // namespace VarnTrack
