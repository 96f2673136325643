// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track --apply-model and --commands, end to end: a model file applied to runs of a mount
// with known faults leaves the noise, the station and the Sun of the file are checked against
// the run's, and the positions commanded through a model come back on the Sun.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VarnTrackSupport.h"

namespace {

using namespace VarnTrackTesting;

// The faults of the runs below, arcseconds, as make-sample takes them.
const char* const kFaults = "IA=30,IE=-20,CA=15,AN=-12,AW=8,TF=25";

// A model file: its first comment line `sunAndAir`, the station line when `station` is not
// empty, then the rows.
std::string ModelText(const std::string& sunAndAir, const std::string& station,
                      const std::string& rows)
{
    std::string text = "# " + sunAndAir + "\n";
    if (!station.empty())
        text += "# station " + station + "; records 2005-06-12T06:00:00Z to 2005-06-12T16:00:00Z\n";
    return text + "term,value_arcsec,sigma_arcsec,note\n" + rows;
}

const char* const kMoscowStation = "lat 55.75, lon 37.62, height 150 m";
const char* const kPreciseNoAir = "ephemeris precise, refraction none";

// The model of kFaults as a fit would leave it: NPAE is noted, so it applies as 0 whatever
// its value, and TF is held.
const char* const kFaultRows =
    "IA,30,0.3,\nIE,-20,0.05,\nCA,15,0.4,\n"
    "NPAE,500,,not significant\nAN,-12,0.02,\nAW,8,0.01,\nTF,25,,fixed\n";

// The d_el and d_xel columns of --residuals rows, arcseconds.
struct TResiduals {
    std::vector<double> El, Xel;
};

TResiduals ResidualsOf(const std::string& out)
{
    TResiduals residuals;
    for (const std::string& line : Split(out, '\n')) {
        if (line.empty() || line[0] == '#' || line[0] == 't')
            continue;
        const std::vector<std::string> fields = Split(line, ',');
        EXPECT_EQ(fields.size(), 7u) << line;
        if (fields.size() != 7)
            continue;
        residuals.El.push_back(std::stod(fields[5]));
        residuals.Xel.push_back(std::stod(fields[6]));
    }
    return residuals;
}

double Rms(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v * v;
    return values.empty() ? std::numeric_limits<double>::quiet_NaN()
                          : std::sqrt(sum / double(values.size()));
}

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

double Largest(const std::vector<double>& values)
{
    double largest = 0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

class ApplyModelTest : public VarnTrackTest {
protected:
    void SetUp() override
    {
        VarnTrackTest::SetUp();
        if (HasFatalFailure())  // no directory of its own to write into
            return;
        FIni = WriteIni("VARNL.INI", {{55.75, 37.62, 150}, 3});
    }
    // A make-sample run of a mount with kFaults and 1" of noise at Moscow, zone 3.
    std::string FaultyRun(const std::string& start, int seconds = 7200)
    {
        const std::string path = (FDir / (start + ".CRD")).string();
        EXPECT_TRUE(MakeSample({"--terms", kFaults, "--noise", "1", "--ephemeris", "precise",
                                "--start", start, "--seconds", std::to_string(seconds), path}));
        return path;
    }
};

TEST_F(ApplyModelTest, AppliedModelLeavesTheNoise)
{
    const std::string run = FaultyRun("20050612-0900");
    const std::string model =
        Write("model.csv", ModelText(kPreciseNoAir, kMoscowStation, kFaultRows));
    const TRun before = Run({"--ini", FIni, "--ephemeris", "precise", "--residuals", run});
    const TRun after =
        Run({"--ini", FIni, "--ephemeris", "precise", "--residuals", "--apply-model", model, run});
    ASSERT_EQ(after.Status, 0) << after.Err;
    EXPECT_EQ(after.Err, "");
    const TResiduals was = ResidualsOf(before.Out), is = ResidualsOf(after.Out);
    ASSERT_EQ(is.El.size(), 7200u);
    EXPECT_GT(std::hypot(Rms(was.El), Rms(was.Xel)), 20);
    // What is left is make-sample's noise of 1": NPAE's 500" did not apply, TF's did.
    EXPECT_NEAR(Rms(is.El), 1, 0.1);
    EXPECT_NEAR(Rms(is.Xel), 1, 0.1);
    EXPECT_LT(std::fabs(Mean(is.El)), 0.05);
    EXPECT_LT(std::fabs(Mean(is.Xel)), 0.05);
}

// A model refined run after run: --model with --apply-model starts from the file's terms and
// prints the whole new model, which is the fit from nothing; the model it prints reads back as
// a model file.
TEST_F(ApplyModelTest, RefinedModelIsTheWholeModel)
{
    const std::vector<std::string> runs = {FaultyRun("20050612-0700", 3600),
                                           FaultyRun("20050612-1200", 3600)};
    std::vector<std::string> args = {"--ini", FIni, "--refraction", "none", "--model", "all"};
    args.insert(args.end(), runs.begin(), runs.end());
    const TRun scratch = Run(args);
    ASSERT_EQ(scratch.Status, 0) << scratch.Err;
    // An earlier model far from this one: every term off by 40".
    const std::string earlier =
        Write("earlier.csv", ModelText(kPreciseNoAir, kMoscowStation,
                                       "IA,70,,\nIE,20,,\nCA,-25,,\nNPAE,40,,\nAN,28,,\nAW,-32,,\n"
                                       "TF,-15,,\n"));
    args.insert(args.begin() + 6, {"--apply-model", earlier});
    const TRun refined = Run(args);
    ASSERT_EQ(refined.Status, 0) << refined.Err;
    const auto values = [](const std::string& out) {
        std::map<std::string, double> terms;
        for (const std::string& line : Split(out, '\n')) {
            const std::vector<std::string> f = Split(line, ',');
            if (f.size() >= 2 && f[0].size() <= 4 && !f[0].empty() && f[0][0] != '#' &&
                f[0] != "term")
                terms[f[0]] = std::stod(f[1]);
        }
        return terms;
    };
    const std::map<std::string, double> fromNothing = values(scratch.Out),
                                        fromEarlier = values(refined.Out);
    ASSERT_EQ(fromNothing.size(), 7u) << scratch.Out;
    ASSERT_EQ(fromEarlier.size(), 7u) << refined.Out;
    for (const auto& [term, value] : fromNothing)
        EXPECT_NEAR(fromEarlier.at(term), value, 0.002) << term << "\n" << refined.Out;
    // The printed model is a model file, with the station and the records' span (UTC) on its
    // second line; applied, it leaves the noise.
    EXPECT_EQ(Split(refined.Out, '\n').at(0),
              "# station lat 55.75, lon 37.62, height 150 m; records 2005-06-12T04:00:00Z to "
              "2005-06-12T09:59:59Z");

    const std::string model = Write("refined.csv", refined.Out);
    const TRun after = Run({"--ini", FIni, "--ephemeris", "precise", "--refraction", "none",
                            "--residuals", "--apply-model", model, runs[0]});
    ASSERT_EQ(after.Status, 0) << after.Err;
    const TResiduals is = ResidualsOf(after.Out);
    EXPECT_NEAR(Rms(is.El), 1, 0.15);
    EXPECT_NEAR(Rms(is.Xel), 1, 0.15);
}

// A model with harmonics through its file: fitted, written, read back and applied through the
// exact geometry, it leaves the noise; refined from its file, it is the same model.
TEST_F(ApplyModelTest, ModelWithHarmonicsGoesThroughItsFile)
{
    std::vector<std::string> runs;
    for (const char* start : {"20050612-0600", "20050612-1000", "20050612-1400"}) {
        runs.push_back((FDir / (std::string(start) + ".CRD")).string());
        ASSERT_TRUE(MakeSample({"--terms", std::string(kFaults) + ",HASA=40,HESE2=-25,HACA3=15",
                                "--noise", "1", "--ephemeris", "precise", "--start", start,
                                "--seconds", "7200", runs.back()}));
    }
    std::vector<std::string> args = {"--ini", FIni,      "--refraction",
                                     "none",  "--model", "all,HASA,HESE2,HACA3"};
    args.insert(args.end(), runs.begin(), runs.end());
    const TRun fitted = Run(args);
    ASSERT_EQ(fitted.Status, 0) << fitted.Err;
    EXPECT_NE(fitted.Out.find("\nHASA,"), std::string::npos) << fitted.Out;
    EXPECT_NE(fitted.Out.find("\nHESE2,"), std::string::npos) << fitted.Out;
    EXPECT_NE(fitted.Out.find("\nHACA3,"), std::string::npos) << fitted.Out;
    const std::string model = Write("harmonics.csv", fitted.Out);

    for (const std::string& run : runs) {
        const TRun after = Run({"--ini", FIni, "--ephemeris", "precise", "--refraction", "none",
                                "--residuals", "--apply-model", model, run});
        ASSERT_EQ(after.Status, 0) << after.Err;
        const TResiduals is = ResidualsOf(after.Out);
        ASSERT_EQ(is.El.size(), 7200u);
        EXPECT_NEAR(Rms(is.El), 1, 0.1) << run;
        EXPECT_NEAR(Rms(is.Xel), 1, 0.1) << run;
    }

    args.insert(args.begin() + 6, {"--apply-model", model});
    const TRun refined = Run(args);
    ASSERT_EQ(refined.Status, 0) << refined.Err;
    const std::vector<std::string> was = Split(fitted.Out, '\n'), is = Split(refined.Out, '\n');
    ASSERT_EQ(was.size(), is.size()) << refined.Out;
    for (std::size_t i = 0; i < was.size(); ++i) {
        const std::vector<std::string> a = Split(was[i], ','), b = Split(is[i], ',');
        if (a.size() < 2 || a[0].starts_with("#") || a[0] == "term")
            continue;
        ASSERT_EQ(a[0], b[0]);
        EXPECT_NEAR(std::stod(b[1]), std::stod(a[1]), 0.002) << a[0];
    }
}

TEST_F(ApplyModelTest, SummaryOverManyRunsIsEachRunsAfterTheModel)
{
    const std::vector<std::string> runs = {FaultyRun("20050612-0700", 3600),
                                           FaultyRun("20050612-1200", 3600),
                                           FaultyRun("20050613-1500", 3600)};
    const std::string model =
        Write("model.csv", ModelText(kPreciseNoAir, kMoscowStation, kFaultRows));
    std::vector<std::string> args = {"--ini", FIni, "--ephemeris", "precise", "--summary"};
    args.insert(args.end(), runs.begin(), runs.end());
    const TRun before = Run(args);
    args.insert(args.begin(), {"--apply-model", model});
    const TRun after = Run(args);
    ASSERT_EQ(after.Status, 0) << after.Err;
    EXPECT_EQ(after.Err, "");
    const std::vector<std::string> was = Split(before.Out, '\n'), is = Split(after.Out, '\n');
    ASSERT_EQ(is.size(), runs.size() + 1);
    EXPECT_EQ(is[0] + "\n", kSummaryHeader);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep, degrees
        const std::vector<std::string> row = Split(is[i + 1], ','), old = Split(was[i + 1], ',');
        ASSERT_EQ(row.size(), 8u) << is[i + 1];
        EXPECT_EQ(row[0], runs[i]);
        EXPECT_EQ(row[1], "3600");
        const double arcsec = 1.0 / 3600;
        EXPECT_GT(std::fabs(std::stod(old[3])), 5 * arcsec) << was[i + 1];
        EXPECT_LT(std::fabs(std::stod(row[3])), 0.1 * arcsec) << is[i + 1];
        EXPECT_NEAR(std::stod(row[4]), arcsec, 0.15 * arcsec) << is[i + 1];
        EXPECT_LT(std::fabs(std::stod(row[5])), 0.1 * arcsec) << is[i + 1];
        EXPECT_NEAR(std::stod(row[6]), arcsec, 0.15 * arcsec) << is[i + 1];
    }
}

// The drift picture: one picture of every run's pointing after the model, beside the rows.
TEST_F(ApplyModelTest, DriftPictureOfManyRuns)
{
    const std::vector<std::string> runs = {FaultyRun("20050612-0700", 600),
                                           FaultyRun("20050620-1200", 600)};
    const std::string noStart = Write("run.CRD", FileText(kRecords));  // no Sun point
    const std::string model =
        Write("model.csv", ModelText(kPreciseNoAir, kMoscowStation, kFaultRows));
    std::vector<std::string> args = {"--ini",         FIni, "--ephemeris", "precise", "--summary",
                                     "--apply-model", model};
    args.insert(args.end(), runs.begin(), runs.end());
    const TRun rows = Run(args);
    for (const char* name : {"drift.png", "drift.svg"}) {
        std::vector<std::string> drawn = args;
        drawn.push_back(noStart);
        drawn.insert(drawn.begin(), {"--plot", (FDir / name).string()});
        const TRun result = Run(drawn);
        // run.CRD has no start: a row without statistics, and no point in the picture.
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(result.Out.starts_with(rows.Out)) << result.Out;
        EXPECT_EQ(result.Err.find("varn-track:"), std::string::npos) << result.Err;
    }
    const std::string png = ReadAll(FDir / "drift.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian.
    const auto word = [&](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
               (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(word(16), 1200u);
    EXPECT_EQ(word(20), 900u);
    const std::string svg = ReadAll(FDir / "drift.svg");
    EXPECT_NE(svg.find("After the model " + model), std::string::npos);
    EXPECT_NE(svg.find("(2 runs)"), std::string::npos);
    EXPECT_NE(svg.find("Days since 2005-06-12 07:00"), std::string::npos);

    // Without a run that has a Sun point there is nothing to draw.
    const TRun nothing = Run({"--ini", FIni, "--summary", "--apply-model", model, "--plot",
                              (FDir / "none.png").string(), noStart, noStart});
    EXPECT_EQ(nothing.Status, 1);
    EXPECT_NE(nothing.Err.find("varn-track: " + (FDir / "none.png").string() +
                               ": no run with a Sun point to draw\n"),
              std::string::npos)
        << nothing.Err;
    EXPECT_FALSE(fs::exists(FDir / "none.png"));
}

// The file's station and Sun against the run's: one warning line per run where either differs.
struct TMismatchCase {
    std::string Station;    // the model file's station line; empty for none
    std::string SunAndAir;  // its first comment line
    std::vector<std::string> Options;
    std::string Warning;  // a part of the one warning line; empty: no warning
};

void PrintTo(const TMismatchCase& c, std::ostream* out)
{
    *out << c.Station << " / " << c.SunAndAir;
}

class ApplyModelMismatchTest : public ApplyModelTest,
                               public ::testing::WithParamInterface<TMismatchCase> {};

TEST_P(ApplyModelMismatchTest, WarnsOncePerRun)
{
    const TMismatchCase& c = GetParam();
    const std::string run = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string model = Write("model.csv", ModelText(c.SunAndAir, c.Station, kFaultRows));
    std::vector<std::string> args = {"--ini",         FIni, "--ephemeris", "precise", "--summary",
                                     "--apply-model", model};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(run);
    args.push_back(run);  // two runs: a warning each
    const TRun result = Run(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    if (c.Warning.empty()) {
        EXPECT_EQ(result.Err, "");
        return;
    }
    const std::vector<std::string> lines = Split(result.Err, '\n');
    ASSERT_EQ(lines.size(), 2u) << result.Err;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with(run + ": warning: the model " + model)) << line;
        EXPECT_NE(line.find(c.Warning), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyModelMismatchTest,
    ::testing::Values(
        // Within 0.01 degrees and 10 m: the same station.
        TMismatchCase{"lat 55.755, lon 37.612, height 158 m", kPreciseNoAir, {}, ""},
        TMismatchCase{"", kPreciseNoAir, {}, ""},
        TMismatchCase{"lat 55.762, lon 37.62, height 150 m",
                      kPreciseNoAir,
                      {},
                      "its station is lat 55.762, lon 37.62, height 150 m, not the settings' "
                      "lat 55.75, lon 37.62, height 150 m"},
        TMismatchCase{"lat 55.75, lon 37.631, height 150 m", kPreciseNoAir, {}, "lon 37.631"},
        TMismatchCase{"lat 55.75, lon 37.62, height 161 m", kPreciseNoAir, {}, "height 161 m"},
        TMismatchCase{kMoscowStation,
                      "ephemeris precise, refraction radio 1000 hPa 10 C 50 %",
                      {"--refraction", "radio", "--pressure", "1000"},
                      ""},
        TMismatchCase{kMoscowStation,
                      "ephemeris precise, refraction radio 1000 hPa 10 C 50 %",
                      {"--refraction", "radio", "--pressure", "1000", "--humidity", "80"},
                      "its Sun and air are 'ephemeris precise, refraction radio 1000 hPa 10 C "
                      "50 %', not this run's 'ephemeris precise, refraction radio 1000 hPa 10 C "
                      "80 %'"},
        // The default pressure is named as the standard atmosphere's (at each station's height).
        TMismatchCase{kMoscowStation,
                      kPreciseNoAir,
                      {"--refraction", "optical"},
                      "not this run's 'ephemeris precise, refraction optical standard hPa 10 C "
                      "50 % 0.55 um'"}));

// A model file that breaks its rules fails the run before any file is read.
TEST_F(ApplyModelTest, BadModelFileFailsTheRun)
{
    const std::string run = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string model = Write("model.csv", ModelText(kPreciseNoAir, "", "IA,3x,,\n"));
    const TRun result = Run({"--ini", FIni, "--apply-model", model, run});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "varn-track: " + model + ":3: value '3x' is not a number\n");
    const TRun missing = Run({"--ini", FIni, "--apply-model", Missing("none.csv"), run});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_TRUE(missing.Err.starts_with("varn-track: " + Missing("none.csv") + ": "))
        << missing.Err;
}

struct TUsageCase {
    std::vector<std::string> Args;
    std::string Error;  // the line after "varn-track: "
};

void PrintTo(const TUsageCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << arg << ' ';
}

class CommandsUsageTest : public ApplyModelTest,
                          public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(CommandsUsageTest, ExitsWith2)
{
    const TRun result = Run(GetParam().Args);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "varn-track: " + GetParam().Error +
                              "\nTry 'varn-track --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandsUsageTest,
    ::testing::Values(
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030", "--seconds",
                    "60", "a.CRD"},
                   "option '--commands' takes no FILE, not 'a.CRD'"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--seconds", "60"},
                   "option '--commands' needs '--start' and '--seconds'"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030"},
                   "option '--commands' needs '--start' and '--seconds'"},
        TUsageCase{{"--start", "20050612-1030", "a.CRD"}, "option '--start' needs '--commands'"},
        TUsageCase{{"--min-el", "5", "a.CRD"}, "option '--min-el' needs '--model' or '--commands'"},
        TUsageCase{{"--commands", "run.CRD", "--start", "20050612-1030", "--seconds", "60"},
                   "option '--commands' writes a file named after its start, as "
                   "20050612-1030.CRD; 'run.CRD' does not carry the start 20050612-1030"},
        TUsageCase{
            {"--commands", "20050612-1031.CRD", "--start", "20050612-1030", "--seconds", "60"},
            "option '--commands' writes a file named after its start, as "
            "20050612-1030.CRD; '20050612-1031.CRD' does not carry the start "
            "20050612-1030"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030", "--seconds",
                    "60", "--summary"},
                   "options '--commands' and '--summary' cannot be used together"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030", "--seconds",
                    "60", "--ephemeris", "theory"},
                   "option '--commands' follows the precise Sun, not '--ephemeris theory'"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "2005-06-12", "--seconds", "60"},
                   "option '--start' takes a date and time YYYYMMDD-HHMM, not '2005-06-12'"},
        TUsageCase{
            {"--commands", "18991230-0000.CRD", "--start", "18991230-0000", "--seconds", "60"},
            "option '--commands' needs a start after 18991230-0000 (a file of an earlier "
            "start loads without a Sun), not 18991230-0000"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030", "--seconds",
                    "60", "--step", "0"},
                   "option '--step' must be above 0 seconds, not '0'"},
        TUsageCase{{"--commands", "20050612-1030.CRD", "--start", "20050612-1030", "--seconds",
                    "86400", "--step", "1e-5"},
                   "option '--commands' would write more than 1000000000 records: a longer "
                   "'--step' or fewer '--seconds'"}));

class CommandsTest : public ApplyModelTest {
protected:
    // Runs --commands for the start at the test's station; true when it succeeded.
    TRun Commands(const std::string& start, std::vector<std::string> more)
    {
        std::vector<std::string> args = {
            "--ini", FIni, "--commands", (FDir / (start + ".CRD")).string(), "--start", start};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
};

// The loop closed: the positions commanded through a model with the seven terms at 600", and
// with every term of the table at 600" (the harmonics too), loaded back with the model taken
// off, lie on the Sun to the file's rounding.
TEST_F(CommandsTest, CommandedRunComesBackOnTheSun)
{
    const std::string sunAndAir = "ephemeris precise, refraction radio 990 hPa -5 C 70 %";
    const std::string seven = "IA,600,,\nIE,600,,\nCA,600,,\nNPAE,600,,\nAN,600,,\nAW,600,,\n"
                              "TF,600,,fixed\n";
    std::string every = seven;
    for (const char* harmonic :
         {"HASA", "HACA", "HESA", "HECA", "HESE", "HECE", "HASA2", "HACA2", "HESA2", "HECA2",
          "HESE2", "HECE2", "HASA3", "HACA3", "HESA3", "HECA3", "HESE3", "HECE3"})
        every += std::string(harmonic) + ",600,,\n";
    for (const std::string& rows : {seven, every}) {
        SCOPED_TRACE(rows);
        const std::string model = Write("model.csv", ModelText(sunAndAir, kMoscowStation, rows));
        const std::vector<std::string> air = {"--refraction",  "radio", "--pressure", "990",
                                              "--temperature", "-5",    "--humidity", "70"};
        std::vector<std::string> more = {"--seconds", "7200",          "--step",
                                         "0.5",       "--apply-model", model};
        more.insert(more.end(), air.begin(), air.end());
        const TRun written = Commands("20050612-0900", more);
        ASSERT_EQ(written.Status, 0) << written.Err;
        EXPECT_EQ(written.Err, "");
        const std::string path = (FDir / "20050612-0900.CRD").string();
        const std::string text = ReadAll(path);
        EXPECT_TRUE(text.starts_with("0 0.0000 ")) << text.substr(0, 80);
        EXPECT_NE(text.find("\r\n0.5 0.0000 "), std::string::npos);

        std::vector<std::string> back = {
            "--ini", FIni, "--ephemeris", "precise", "--residuals", "--apply-model", model};
        back.insert(back.end(), air.begin(), air.end());
        back.push_back(path);
        const TRun loaded = Run(back);
        ASSERT_EQ(loaded.Status, 0) << loaded.Err;
        EXPECT_EQ(loaded.Err, "");
        const TResiduals residuals = ResidualsOf(loaded.Out);
        ASSERT_EQ(residuals.El.size(), 14400u);
        EXPECT_LT(Largest(residuals.El), 0.001);
        EXPECT_LT(Largest(residuals.Xel), 0.001);

        // Without the model taken off, the encoders are the model's 600" away from the Sun.
        back.erase(back.begin() + 5, back.begin() + 7);
        const TResiduals raw = ResidualsOf(Run(back).Out);
        EXPECT_GT(std::hypot(Rms(raw.El), Rms(raw.Xel)), 500);
    }
}

// A run across sunset: only the records with the Sun at --min-el or higher are written, and
// without a model the antenna is commanded onto the Sun itself.
TEST_F(CommandsTest, SunBelowMinElIsLeftOut)
{
    const TRun written = Commands(
        "20050612-1900", {"--seconds", "7200", "--step", "10", "--min-el", "5", "-j", "3"});
    ASSERT_EQ(written.Status, 0) << written.Err;
    const std::string path = (FDir / "20050612-1900.CRD").string();
    const TRun loaded = Run({"--ini", FIni, "--ephemeris", "precise", "--residuals", path});
    ASSERT_EQ(loaded.Status, 0) << loaded.Err;
    std::size_t rows = 0;
    double lastSeconds = -1;
    for (const std::string& line : Split(loaded.Out, '\n')) {
        if (line.empty() || line[0] == '#' || line[0] == 't')
            continue;
        const std::vector<std::string> fields = Split(line, ',');
        ASSERT_EQ(fields.size(), 7u);
        const double seconds = std::stod(fields[0]), sunEl = std::stod(fields[4]);
        EXPECT_GE(sunEl, 5) << line;
        EXPECT_GT(seconds, lastSeconds);
        EXPECT_EQ(std::fmod(seconds, 10), 0) << line;
        EXPECT_LT(std::fabs(std::stod(fields[5])), 0.001) << line;
        EXPECT_LT(std::fabs(std::stod(fields[6])), 0.001) << line;
        lastSeconds = seconds;
        ++rows;
    }
    // At 19:00 Moscow summer time (16:00 UTC) the Sun stands some 20 degrees high and sets
    // within the two hours.
    EXPECT_GT(rows, 100u);
    EXPECT_LT(rows, 720u);
    // The same file for any number of threads.
    const std::string first = ReadAll(path);
    ASSERT_EQ(
        Commands("20050612-1900", {"--seconds", "7200", "--step", "10", "--min-el", "5", "-j", "1"})
            .Status,
        0);
    EXPECT_EQ(ReadAll(path), first);
}

TEST_F(CommandsTest, ReplacesAnExistingFileAndNothingElse)
{
    const std::string path = (FDir / "20050612-1030.CRD").string();
    const std::string old = "0 0 1 1\r\n";
    Write("20050612-1030.CRD", old);
    const std::string link = (FDir / "old.CRD").string();
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const TRun written = Commands("20050612-1030", {"--seconds", "60"});
    ASSERT_EQ(written.Status, 0) << written.Err;
    // Renamed over it: the other link keeps the old file.
    EXPECT_EQ(ReadAll(link), old);
    EXPECT_EQ(Split(ReadAll(path), '\n').size(), 60u);

    // Settings that fail leave the file as it was.
    const std::string before = ReadAll(path);
    const TRun noSettings = Run({"--ini", Missing("none.INI"), "--commands", path, "--start",
                                 "20050612-1030", "--seconds", "30"});
    EXPECT_EQ(noSettings.Status, 1);
    EXPECT_EQ(noSettings.Err,
              "varn-track: " + Missing("none.INI") + ": the station settings cannot be read\n");
    EXPECT_EQ(ReadAll(path), before);

    // A directory or a FIFO of that name stays as it is.
    const fs::path directory = FDir / "sub" / "20050612-1100.CRD";
    fs::create_directories(directory);
    const TRun toDirectory = Run({"--ini", FIni, "--commands", directory.string(), "--start",
                                  "20050612-1100", "--seconds", "30"});
    EXPECT_EQ(toDirectory.Status, 1);
    EXPECT_EQ(toDirectory.Err, "varn-track: " + directory.string() + ": not a regular file\n");
    EXPECT_TRUE(fs::is_directory(directory));
    const std::string fifo = (FDir / "20050612-1200.CRD").string();
    SpecialFiles::MakeFifo(fifo);
    const TRun toFifo = Commands("20050612-1200", {"--seconds", "30"});
    EXPECT_EQ(toFifo.Status, 1);
    EXPECT_EQ(toFifo.Err, "varn-track: " + fifo + ": not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Nothing was left beside them.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(FDir))
        ++entries;
    EXPECT_EQ(entries, 6u);  // VARNL.INI, run/, sub/, the run, its old link, the FIFO
}

// A run whose Sun cannot be computed to its end fails whole: the old file stays, nothing beside.
TEST_F(CommandsTest, RunPastTheCalendarLeavesTheOldFile)
{
    const std::string path = Write("99991231-2300.CRD", "0 0 1 1\r\n");
    const TRun result = Commands("99991231-2300", {"--seconds", "86400", "--min-el", "-90"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_TRUE(result.Err.ends_with("varn-track: " + path +
                                     ": no Sun at 14400 s: the instant lies past the year 9999; "
                                     "nothing written\n"))
        << result.Err;
    EXPECT_EQ(ReadAll(path), "0 0 1 1\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(FDir))
        ++entries;
    EXPECT_EQ(entries, 3u);  // VARNL.INI, run/ and the old file
}

TEST_F(CommandsTest, WarnsOfAModelForAnotherStation)
{
    const std::string model =
        Write("model.csv", ModelText("ephemeris precise, refraction none",
                                     "lat 48.1, lon 11.6, height 520 m", "IA,10,,\n"));
    const TRun written = Commands("20050612-1030", {"--seconds", "10", "--apply-model", model});
    EXPECT_EQ(written.Status, 0);
    EXPECT_EQ(written.Err, (FDir / "20050612-1030.CRD").string() + ": warning: the model " + model +
                               " was made for another run: its station is lat 48.1, lon 11.6, "
                               "height 520 m, not the settings' lat 55.75, lon 37.62, height "
                               "150 m\n");
}

}  // namespace
