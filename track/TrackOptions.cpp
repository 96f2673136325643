// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string_view>

#include "track/TrackParallel.h"
#include "track/TrackPictures.h"

namespace VarnTrack {

namespace {

constexpr double kMaxDut1 = 0.9;  // seconds: UTC is kept within it of UT1
// The air at a station on Earth: a value beyond these is a mistake (kelvin for Celsius, Pa
// for hPa), not weather.
constexpr double kMinTemperature = -90, kMaxTemperature = 60;  // degrees Celsius
constexpr double kMaxPressure = 1200;                          // hPa
constexpr double kMaxOpticalWavelength = 100;                  // micrometres
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// A finite number, the whole of `text`.
bool ParseNumber(const std::string& text, double& value, std::string& reason)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || !std::isfinite(value)) {
        reason = "needs a number, not " + Quoted(text);
        return false;
    }
    return true;
}

// A number of `text` from `lowest` to `highest` (above `lowest` when `aboveLowest`); `range`
// says which in the message ("lie within 0 to 100 percent").
bool ParseNumberIn(const std::string& text, double lowest, double highest, bool aboveLowest,
                   const char* range, double& value, std::string& reason)
{
    double number;
    if (!ParseNumber(text, number, reason))
        return false;
    if (number < lowest || number > highest || (aboveLowest && number == lowest)) {
        reason = std::string("must ") + range + ", not " + Quoted(text);
        return false;
    }
    value = number;
    return true;
}

// One of the words of an option that takes a word, with what it stands for.
template <class T>
struct TWord {
    std::string_view Text;
    T Value;
};

template <class T, std::size_t N>
bool ParseWord(const std::string& text, const TWord<T> (&words)[N], T& value, std::string& reason)
{
    for (const TWord<T>& word : words) {
        if (text == word.Text) {
            value = word.Value;
            return true;
        }
    }
    reason = "takes ";
    for (std::size_t i = 0; i < N; ++i)
        reason.append(i == 0 ? "" : i + 1 == N ? " or " : ", ").append(words[i].Text);
    reason += ", not " + Quoted(text);
    return false;
}

// One option of the command line. Every option is read and checked through this table: a new
// option is one more row, with the function that checks and stores its value.
struct TOptionSpec {
    std::string_view Name;       // "--ini"
    std::string_view ShortName;  // "-h", or empty
    std::string_view ValueName;  // what its value is ("FILE"); empty for an option without one
    // Stores the option in `options`; false, with `reason` saying what is wrong with `value`
    // (after "option '--name' "), when the value is not one the option takes.
    bool (*Apply)(TTrackOptions& options, const std::string& value, std::string& reason);
};

bool ApplySettingsPath(TTrackOptions& options, const std::string& value, std::string& reason)
{
    if (value.empty()) {
        reason = "needs a FILE";
        return false;
    }
    options.SettingsPath = value;
    return true;
}

bool ApplySummary(TTrackOptions& options, const std::string&, std::string&)
{
    options.Summary = true;
    return true;
}

bool ApplyEphemeris(TTrackOptions& options, const std::string& value, std::string& reason)
{
    options.EphemerisGiven = true;
    static constexpr TWord<TEphemeris> kWords[] = {{"theory", TEphemeris::Theory},
                                                   {"precise", TEphemeris::Precise}};
    return ParseWord(value, kWords, options.Sun.Ephemeris, reason);
}

bool ApplyDut1(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseNumberIn(value, -kMaxDut1, kMaxDut1, false, "lie within -0.9 to 0.9 seconds",
                         options.Sun.Dut1, reason);
}

bool ApplyRefraction(TTrackOptions& options, const std::string& value, std::string& reason)
{
    using Refraction::TModel;
    static constexpr TWord<TModel> kWords[] = {
        {"none", TModel::None}, {"radio", TModel::Radio}, {"optical", TModel::Optical}};
    options.RefractionGiven = true;
    return ParseWord(value, kWords, options.Sun.RefractionModel, reason);
}

bool ApplyPressure(TTrackOptions& options, const std::string& value, std::string& reason)
{
    double pressure;
    if (!ParseNumberIn(value, 0, kMaxPressure, false, "lie within 0 to 1200 hPa", pressure, reason))
        return false;
    options.Sun.Pressure = pressure;
    return true;
}

bool ApplyTemperature(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseNumberIn(value, kMinTemperature, kMaxTemperature, false,
                         "lie within -90 to 60 degrees Celsius", options.Sun.Temperature, reason);
}

bool ApplyHumidity(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseNumberIn(value, 0, 100, false, "lie within 0 to 100 percent",
                         options.Sun.HumidityPercent, reason);
}

bool ApplyWavelength(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseNumberIn(value, 0, kUnbounded, true, "be above 0 micrometres",
                         options.Sun.Wavelength, reason);
}

bool ApplyResiduals(TTrackOptions& options, const std::string&, std::string&)
{
    options.Residuals = true;
    return true;
}

bool ApplyModel(TTrackOptions& options, const std::string& value, std::string& reason)
{
    std::string error;
    options.ChooseTerms = value == "auto";
    options.AllTerms = value == "all" || options.ChooseTerms;
    if (!ParseTerms(options.ChooseTerms ? "all" : value, options.Terms, error)) {
        reason = "takes a list of terms (" + Quoted(value) + "): " + error;
        return false;
    }
    options.Model = true;
    return true;
}

// The pointing model's rules. Each is checked here and its need of --model in
// CheckModelRules.

bool ApplyClip(TTrackOptions& options, const std::string& value, std::string& reason)
{
    double clip;
    if (!ParseNumberIn(value, 0, kUnbounded, false, "be 0 or at least 2", clip, reason))
        return false;
    if (clip > 0 && clip < kMinimumClip) {
        reason = "must be 0 or at least 2 (a smaller K rejects good records), not " + Quoted(value);
        return false;
    }
    options.Clip = clip;
    return true;
}

// "TF=25,NPAE=10": terms held at values, arcseconds.
bool ApplyFix(TTrackOptions& options, const std::string& value, std::string& reason)
{
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(value.find(',', begin), value.size());
        const std::string item = value.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        std::vector<TTerm> terms;
        std::string error;
        double arcsec = 0;
        if (equals == std::string::npos) {
            reason = "takes TERM=VALUE[,TERM=VALUE...], not " + Quoted(item);
            return false;
        }
        if (!ParseTerms(item.substr(0, equals), terms, error) || terms.size() != 1) {
            reason = "takes terms (" + Quoted(value) +
                     "): " + (error.empty() ? "one term per value" : error);
            return false;
        }
        for (const auto& [fixed, earlier] : options.Fixed) {
            if (fixed == terms[0]) {
                reason = "takes each term once (" + Quoted(value) + "): term " +
                         std::string(TermName(fixed)) + " repeated";
                return false;
            }
        }
        std::string numberReason;
        if (!ParseNumber(item.substr(equals + 1), arcsec, numberReason)) {
            reason = "takes a value in arcseconds for " + std::string(TermName(terms[0])) +
                     ", not " + Quoted(item.substr(equals + 1));
            return false;
        }
        options.Fixed.emplace_back(terms[0], arcsec);
        if (end == value.size())
            return true;
        begin = end + 1;
    }
}

bool ApplyWeights(TTrackOptions& options, const std::string& value, std::string& reason)
{
    static constexpr TWord<TRunWeights> kWords[] = {{"equal", TRunWeights::Equal},
                                                    {"run", TRunWeights::Run}};
    TRunWeights weights;
    if (!ParseWord(value, kWords, weights, reason))
        return false;
    options.Weights = weights;
    return true;
}

bool ApplyRejected(TTrackOptions& options, const std::string& value, std::string& reason)
{
    if (value.empty()) {
        reason = "needs a FILE";
        return false;
    }
    options.RejectedPath = value;
    return true;
}

// An elevation limit of the model, degrees.
bool ParseElevation(const std::string& value, std::optional<double>& limit, std::string& reason)
{
    double degrees;
    if (!ParseNumberIn(value, 0, 90, false, "lie within 0 to 90 degrees", degrees, reason))
        return false;
    limit = degrees;
    return true;
}

bool ApplyMinElevation(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseElevation(value, options.MinElevation, reason);
}

bool ApplyMaxElevation(TTrackOptions& options, const std::string& value, std::string& reason)
{
    return ParseElevation(value, options.MaxElevation, reason);
}

// The rules of the model need it, and go together.
bool CheckModelRules(const TTrackOptions& options, std::string& error)
{
    const std::pair<bool, const char*> rules[] = {
        {options.Clip.has_value(), "--clip"},
        {!options.Fixed.empty(), "--fix"},
        {options.Weights.has_value(), "--weights"},
        {!options.RejectedPath.empty(), "--rejected"},
        {options.MinElevation.has_value(), "--min-el"},
        {options.MaxElevation.has_value(), "--max-el"},
    };
    for (const auto& [given, name] : rules) {
        if (given && !options.Model) {
            error = std::string("option '") + name + "' needs '--model'";
            return false;
        }
    }
    if (!options.AllTerms) {
        for (const auto& [term, value] : options.Fixed) {
            if (std::find(options.Terms.begin(), options.Terms.end(), term) !=
                options.Terms.end()) {
                error = "term " + std::string(TermName(term)) +
                        " is both fixed ('--fix') and fitted ('--model')";
                return false;
            }
        }
    }
    if (options.MinElevation.value_or(kDefaultMinElevation) >=
        options.MaxElevation.value_or(kDefaultMaxElevation)) {
        error = "option '--min-el' must be below '--max-el'";
        return false;
    }
    return true;
}

bool ApplyPlot(TTrackOptions& options, const std::string& value, std::string& reason)
{
    if (value.empty()) {
        reason = "needs a PATH";
        return false;
    }
    options.PlotPath = value;
    return true;
}

bool ApplyJobs(TTrackOptions& options, const std::string& value, std::string& reason)
{
    unsigned jobs = 0;
    const char* end = value.data() + value.size();
    const auto [next, error] = std::from_chars(value.data(), end, jobs);
    if (error != std::errc() || next != end || jobs == 0) {
        reason = "needs a whole number of threads above 0, not '" + value + "'";
        return false;
    }
    options.Jobs = std::min(jobs, kMaxJobs);
    return true;
}

bool ApplyHelp(TTrackOptions& options, const std::string&, std::string&)
{
    options.Action = TTrackAction::Help;
    return true;
}

bool ApplyVersion(TTrackOptions& options, const std::string&, std::string&)
{
    options.Action = TTrackAction::Version;
    return true;
}

constexpr TOptionSpec kOptions[] = {
    {"--ini", "", "FILE", ApplySettingsPath},
    {"--summary", "", "", ApplySummary},
    {"--ephemeris", "", "WORD", ApplyEphemeris},
    {"--dut1", "", "SECONDS", ApplyDut1},
    {"--refraction", "", "WORD", ApplyRefraction},
    {"--pressure", "", "HPA", ApplyPressure},
    {"--temperature", "", "CELSIUS", ApplyTemperature},
    {"--humidity", "", "PERCENT", ApplyHumidity},
    {"--wavelength", "", "MICRONS", ApplyWavelength},
    {"--residuals", "", "", ApplyResiduals},
    {"--model", "", "TERMS", ApplyModel},
    // The pointing model's rules.
    {"--fix", "", "TERMS", ApplyFix},
    {"--weights", "", "WORD", ApplyWeights},
    {"--clip", "", "K", ApplyClip},
    {"--rejected", "", "FILE", ApplyRejected},
    {"--min-el", "", "DEG", ApplyMinElevation},
    {"--max-el", "", "DEG", ApplyMaxElevation},
    {"--plot", "", "PATH", ApplyPlot},
    {"--jobs", "-j", "N", ApplyJobs},
    {"--help", "-h", "", ApplyHelp},
    {"--version", "", "", ApplyVersion},
};

const TOptionSpec* FindOption(std::string_view name)
{
    const auto found =
        std::find_if(std::begin(kOptions), std::end(kOptions), [&](const TOptionSpec& spec) {
            return name == spec.Name || (!spec.ShortName.empty() && name == spec.ShortName);
        });
    return found == std::end(kOptions) ? nullptr : found;
}

// Checks the options that depend on one another, once all are read.
bool CheckCombination(const TTrackOptions& options, std::string& error)
{
    if (options.Model && options.Summary) {
        error = "options '--model' and '--summary' cannot be used together";
        return false;
    }
    if (!CheckModelRules(options, error))
        return false;
    if (options.Sun.RefractionModel == Refraction::TModel::Optical &&
        options.Sun.Wavelength > kMaxOpticalWavelength) {
        error = "option '--wavelength' must be at most 100 micrometres with '--refraction "
                "optical' (longer waves take '--refraction radio')";
        return false;
    }
    if (options.PlotPath.empty())
        return true;
    if (IsPicturePath(options.PlotPath)) {
        if (options.Files.size() > 1) {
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
    static const std::string text =
        std::string(
            "Usage: varn-track [--ini FILE] [--ephemeris theory|precise] [--dut1 SECONDS]\n"
            "                  [--refraction none|radio|optical] [--pressure HPA]\n"
            "                  [--temperature CELSIUS] [--humidity PERCENT]\n"
            "                  [--wavelength MICRONS] [--residuals]\n"
            "                  [--summary | --model TERMS|all|auto [--fix TERM=VALUE,...]\n"
            "                  [--weights equal|run] [--clip K] [--rejected FILE]\n"
            "                  [--min-el DEG] [--max-el DEG]] [--plot PATH] [-j N] FILE...\n"
            "       varn-track -h | --help | --version\n"
            "Prints the antenna track of each Varn coordinate file beside the Sun's own track,\n"
            "as the window program plots them, or one row of pointing statistics per file, or\n"
            "the pointing model fitted to all the files together; draws pictures of them.\n"
            "\n"
            "  --ini FILE          read the station settings from FILE instead of VARNL.INI\n"
            "                      beside varn-track; they are read afresh for each file\n"
            "  --ephemeris WORD    the Sun to compare with: theory is the window program's\n"
            "                      compact theory (0.005 to 0.012 degrees from the true Sun);\n"
            "                      precise is ERFA's apparent topocentric Sun (IAU 2006/2000A,\n"
            "                      within 1\" of it), for which the file's clock less the\n"
            "                      settings' Zone is UTC. Default: precise with --model,\n"
            "                      --residuals or --plot, else theory (as the window plots)\n"
            "  --dut1 SECONDS      UT1-UTC for the precise Sun, seconds, -0.9 to 0.9\n"
            "                      (default 0)\n"
            "  --refraction WORD   none (default): geometric elevations; radio: ERFA's radio\n"
            "                      refractivity (independent of frequency, strongly dependent\n"
            "                      on humidity); optical: ERFA's optical formula at\n"
            "                      --wavelength. With either ephemeris; it raises the Sun's\n"
            "                      elevation and leaves its azimuth\n"
            "  --pressure HPA      air pressure at the station, hPa, 0 to 1200 (default: the\n"
            "                      standard atmosphere at StHeight, 1013.25 at sea level)\n"
            "  --temperature CELSIUS\n"
            "                      air temperature at the station, degrees Celsius, -90 to 60\n"
            "                      (default 10)\n"
            "  --humidity PERCENT  relative humidity, percent, 0 to 100 (default 50)\n"
            "  --wavelength MICRONS\n"
            "                      wavelength of the optical refraction, micrometres, above\n"
            "                      0 and at most 100 (longer waves are radio; default 0.55)\n"
            "  --residuals         two more columns, d_el,d_xel: antenna - Sun in elevation\n"
            "                      and in azimuth (wrapped into -180..180) times cos of the\n"
            "                      Sun's elevation, arcseconds; empty without a Sun point\n"
            "  --summary           one row per file: records, start, mean and RMS of the\n"
            "                      elevation and azimuth errors (antenna - Sun, azimuth times\n"
            "                      cos of the Sun's elevation) and the largest angular\n"
            "                      separation, degrees\n"
            "  --model TERMS       in place of the rows, fit the pointing model's TERMS to\n"
            "                      the records of every FILE together by least squares\n"
            "                      through the mount's exact geometry: a comma-separated\n"
            "                      list of IA, IE, CA, NPAE, AN, AW, TF (any order), all, or\n"
            "                      auto: the subset with the lowest Bayesian information\n"
            "                      criterion. Prints term,value_arcsec,sigma_arcsec,note per\n"
            "                      term (notes: correlated R with TERM, not determined,\n"
            "                      fixed, not significant) and lines of counts and rms,\n"
            "                      arcseconds. Sigmas count the effective number of records\n"
            "                      (the residuals' correlation from record to record). A\n"
            "                      FILE that did not load completely is left out\n"
            "  --fix TERM=VALUE[,TERM=VALUE...]\n"
            "                      with --model: hold these terms at these values,\n"
            "                      arcseconds, and fit the rest\n"
            "  --weights WORD      with --model: run (default) weights each FILE's records by\n"
            "                      the inverse square of its own rms after the fit; equal\n"
            "                      weights every record alike\n"
            "  --clip K            with --model: reject a record whose elevation or cross-\n"
            "                      elevation residual lies more than K x 1.4826 x MAD from\n"
            "                      that axis's median, rounds repeated until nothing\n"
            "                      changes; K is 0 (keep every record) or at least 2\n"
            "                      (default 4)\n"
            "  --rejected FILE     with --model: write the rejected records to FILE as CSV\n"
            "                      file,t,d_el,d_xel,axis (arcseconds after the fit)\n"
            "  --min-el DEG        with --model: leave out records of a Sun below DEG\n"
            "                      (default 10: refraction is uncertain lower)\n"
            "  --max-el DEG        with --model: leave out records of a Sun above DEG\n"
            "                      (default 85: the azimuth is ill-defined higher)\n"
            "  --plot PATH         pictures: a PATH ending in .png, .svg or .pdf is the one\n"
            "                      picture of the one FILE; any other PATH is a directory,\n"
            "                      created if missing, of one PNG per FILE named after it,\n"
            "                      and model.png with --model. 1200 x 900 pixels\n"
            "  -j, --jobs N        run on N threads (at most 256; by default one per core):\n"
            "                      files side by side and a large file in chunks; the output\n"
            "                      is the same for any N\n"
            "  -h, --help          print this text and exit\n"
            "  --version           print varn-track's version and exit\n"
            "  --                  end of options: every argument after it is a FILE\n"
            "An option's value is the next argument, or follows the option after \"=\"\n"
            "(--ini=FILE).\n"
            "\n"
            "Pointing model terms, arcseconds: dA = IA + CA sec E + NPAE tan E\n"
            "+ (AN sin A + AW cos A) tan E, dE = IE + AN cos A - AW sin A + TF cos E, where\n"
            "A, E are the Sun's azimuth and elevation and dA, dE the encoders minus the Sun.\n"
            "\n"
            "The precise Sun's station:\n") +
        PreciseSun::kStationHelp + "\n" + Refraction::kRefractionHelp +
        "\n"
        "Messages about a file go to standard error as \"FILE: TEXT\".\n"
        "Exit status: 0 every FILE loaded, 1 a FILE did not load, a picture could not be\n"
        "written or the model had no record to fit, 2 usage error.\n";
    return text;
}

bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file's name, as is anything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // "--name=VALUE" carries its value; a short option never does.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const TOptionSpec* spec = FindOption(name);
        if (!spec) {
            error = "unknown option " + Quoted(arg);
            return false;
        }
        std::string value;
        if (spec->ValueName.empty()) {
            if (equals != std::string::npos) {
                error = "option " + Quoted(spec->Name) + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "option " + Quoted(spec->Name) + " needs a " + std::string(spec->ValueName);
            return false;
        }
        std::string reason;
        if (!spec->Apply(options, value, reason)) {
            error = "option " + Quoted(spec->Name) + " " + reason;
            return false;
        }
        if (options.Action != TTrackAction::Track)
            return true;
    }
    if (options.Files.empty()) {
        error = "no FILE given";
        return false;
    }
    if (!CheckCombination(options, error))
        return false;
    // Arcsecond work compares with the true Sun unless told otherwise.
    if (!options.EphemerisGiven &&
        (options.Model || options.Residuals || !options.PlotPath.empty()))
        options.Sun.Ephemeris = TEphemeris::Precise;
    if (options.AllTerms) {
        std::erase_if(options.Terms, [&](TTerm term) {
            return std::any_of(options.Fixed.begin(), options.Fixed.end(),
                               [&](const auto& fixed) { return fixed.first == term; });
        });
    }
    return true;
}

}  // namespace VarnTrack
