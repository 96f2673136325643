// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: the command line: usage errors, help, version, GNU's abbreviations
// and joined values, options without effect, and the manual's list of the options.
#include "SunReferenceTable.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"
#include "tests/SpecialFiles.h"
#include "track/TrackLoad.h"
#include "track/TrackOptions.h"
#include "track/TrackOutput.h"
#include "track/TrackParallel.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/VarnTrackSupport.h"

namespace {

using namespace VarnTrackTesting;

// The command line

struct TUsageCase {
    // The arguments without the program's name. The empty list is a case of its own and expects
    // "no FILE given".
    std::vector<std::string> Args;
    // The text between "varn-track: " and the end of the line. It is compared whole, not as a
    // pattern, so a change in the wording of a message has to be made here too.
    const char* Says;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of TUsageCase; otherwise a failure shows the struct's raw bytes. The brackets
// keep an empty argument visible: {"--ini", "", "a.CRD"} prints as [--ini][][a.CRD].
void PrintTo(const TUsageCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << '[' << arg << ']';
}

// The fixture already brings GoogleTest's Test base, so only WithParamInterface is added.
// TestWithParam would bring in that base a second time.
class UsageErrorTest : public VarnTrackTest, public ::testing::WithParamInterface<TUsageCase> {};

// One line that names what is wrong, then where to find the usage.
TEST_P(UsageErrorTest, ExitsWith2AndOneLineOnStandardError)
{
    // The test body writes none of the files that the cases name, so the expected messages depend
    // on the arguments alone and not on what a FILE or an INI holds.
    const TRun run = Run(GetParam().Args);
    // 2 is kept for a wrong command line. A FILE that fails gives 1, as DoubleDashEndsTheOptions
    // expects.
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    // The whole of standard error is compared, so a second message or a missing newline fails as
    // well. For {"-j", "0", "a.CRD"} the first line is "varn-track: option '--jobs' needs a whole
    // number of threads above 0, not '0'": the long name is used even when the short one was
    // given. The std::string makes the + possible, as two C strings cannot be added.
    EXPECT_EQ(run.Err, std::string("varn-track: ") + GetParam().Says +
                           "\nTry 'varn-track --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        TUsageCase{{}, "no FILE given"}, TUsageCase{{"--summary"}, "no FILE given"},
        TUsageCase{{"--ini", "x.INI", "--"}, "no FILE given"},
        TUsageCase{{"--ini=x.INI"}, "no FILE given"},
        TUsageCase{{"a.CRD", "--ini"}, "option '--ini' needs a value (FILE)"},
        TUsageCase{{"--ini=", "a.CRD"}, "option '--ini' needs a FILE"},
        TUsageCase{{"--ini", "", "a.CRD"}, "option '--ini' needs a FILE"},
        TUsageCase{{"--summary=yes", "a.CRD"}, "option '--summary' takes no value"},
        TUsageCase{{"--help=x"}, "option '--help' takes no value"},
        TUsageCase{{"--bogus", "a.CRD"}, "unknown option '--bogus'"},
        TUsageCase{{"--bogus=1", "a.CRD"}, "unknown option '--bogus=1'"},
        TUsageCase{{"--inix=x.INI", "a.CRD"}, "unknown option '--inix=x.INI'"},
        // Abbreviations that name more than one option.
        TUsageCase{
            {"--re", "a.CRD"},
            "option '--re' is ambiguous; possibilities: '--refraction' '--residuals' '--rejected'"},
        TUsageCase{{"--h=1", "a.CRD"},
                   "option '--h=1' is ambiguous; possibilities: '--humidity' '--help'"},
        TUsageCase{{"a.CRD", "-s"}, "unknown option '-s'"},
        TUsageCase{{"-vh"}, "unknown option '-v' in '-vh'"},
        TUsageCase{{"a.CRD", "-j"}, "option '--jobs' needs a value (N)"},
        TUsageCase{{"--ini"}, "option '--ini' needs a value (FILE)"},
        TUsageCase{{"--sum", "--jobs"}, "option '--jobs' needs a value (N)"},
        // A value is the next argument whatever it looks like.
        TUsageCase{{"--dut1", "--", "a.CRD"}, "option '--dut1' needs a number, not '--'"},
        TUsageCase{{"-j2v", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '2v'"},
        TUsageCase{{"-j", "0", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '0'"},
        TUsageCase{{"--jobs=-2", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '-2'"},
        TUsageCase{{"--jobs", "2x", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '2x'"},
        TUsageCase{{"-j", "99999999999", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not "
                   "'99999999999'"},
        TUsageCase{{"-j", "+-2", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '+-2'"},
        TUsageCase{{"--temperature", "+", "a.CRD"},
                   "option '--temperature' needs a number, not '+'"},
        TUsageCase{{"--humidity", "++5", "a.CRD"}, "option '--humidity' needs a number, not '++5'"},
        // Not UTF-8: shown from Windows-1251, as file names are.
        TUsageCase{{"--\xEE\xEF", "a.CRD"}, "unknown option '--оп'"},
        // The Sun, the air and the model.
        TUsageCase{{"--ephemeris", "exact", "a.CRD"},
                   "option '--ephemeris' takes theory or precise, not 'exact'"},
        TUsageCase{{"--refraction=Radio", "a.CRD"},
                   "option '--refraction' takes none, radio or optical, not "
                   "'Radio'"},
        TUsageCase{{"--dut1", "0.1s", "a.CRD"}, "option '--dut1' needs a number, not '0.1s'"},
        TUsageCase{{"--dut1", "-0.95", "a.CRD"},
                   "option '--dut1' must lie within -0.9 to 0.9 seconds, not "
                   "'-0.95'"},
        TUsageCase{{"--pressure", "-1", "a.CRD"},
                   "option '--pressure' must lie within 0 to 1200 hPa, not '-1'"},
        // Values no station's air takes: kelvin for Celsius, Pa for hPa.
        TUsageCase{{"--pressure", "1e6", "a.CRD"},
                   "option '--pressure' must lie within 0 to 1200 hPa, not '1e6'"},
        TUsageCase{{"--temperature", "283", "a.CRD"},
                   "option '--temperature' must lie within -90 to 60 degrees Celsius, not "
                   "'283'"},
        TUsageCase{{"--temperature", "-90.5", "a.CRD"},
                   "option '--temperature' must lie within -90 to 60 degrees Celsius, not "
                   "'-90.5'"},
        TUsageCase{{"--refraction", "optical", "--wavelength", "200", "a.CRD"},
                   "option '--wavelength' must be at most 100 micrometres with '--refraction "
                   "optical' (longer waves take '--refraction radio')"},
        TUsageCase{{"--pressure", "nan", "a.CRD"}, "option '--pressure' needs a number, not 'nan'"},
        TUsageCase{{"--humidity", "100.5", "a.CRD"},
                   "option '--humidity' must lie within 0 to 100 percent, not "
                   "'100.5'"},
        TUsageCase{{"--temperature", "", "a.CRD"}, "option '--temperature' needs a number, not ''"},
        TUsageCase{{"--wavelength", "0", "a.CRD"},
                   "option '--wavelength' must be above 0 micrometres, not '0'"},
        TUsageCase{{"--residuals=1", "a.CRD"}, "option '--residuals' takes no value"},
        TUsageCase{{"--model", "IA,XA", "a.CRD"},
                   "option '--model' takes a list of terms ('IA,XA'): unknown term "
                   "\"XA\""},
        TUsageCase{{"--model", "IA,IA", "a.CRD"},
                   "option '--model' takes a list of terms ('IA,IA'): term IA "
                   "repeated"},
        // The harmonics: the first is written without its digit, they stop at the third, and
        // all or auto only begin a list.
        TUsageCase{{"--model", "HASA1", "a.CRD"},
                   "option '--model' takes a list of terms ('HASA1'): unknown term \"HASA1\" (the "
                   "first harmonic is written HASA)"},
        TUsageCase{{"--model", "all,HESE4", "a.CRD"},
                   "option '--model' takes a list of terms ('all,HESE4'): unknown term "
                   "\"HESE4\" (the harmonics go up to HESE3)"},
        TUsageCase{{"--model", "all,IA", "a.CRD"},
                   "option '--model' takes a list of terms ('all,IA'): term IA repeated: all "
                   "has it"},
        TUsageCase{{"--model", "HASA,auto", "a.CRD"},
                   "option '--model' takes a list of terms ('HASA,auto'): \"auto\" only begins "
                   "a list of terms"},
        TUsageCase{{"--model=", "a.CRD"},
                   "option '--model' takes a list of terms (''): empty list of "
                   "terms"},
        TUsageCase{{"--model", "IA", "--summary", "a.CRD"},
                   "options '--model' and '--summary' cannot be used together"},
        TUsageCase{{"--clip", "3", "a.CRD"}, "option '--clip' needs '--model'"},
        TUsageCase{{"--model", "IA", "--clip", "-1", "a.CRD"},
                   "option '--clip' must be 0 or at least 2, not '-1'"},
        TUsageCase{{"--model", "IA", "--clip", "1.2", "a.CRD"},
                   "option '--clip' must be 0 or at least 2 (a smaller K rejects good "
                   "records), not '1.2'"},
        // The model's other rules.
        TUsageCase{{"--fix", "TF=25", "a.CRD"}, "option '--fix' needs '--model'"},
        TUsageCase{{"--weights", "run", "a.CRD"}, "option '--weights' needs '--model'"},
        TUsageCase{{"--rejected", "r.csv", "a.CRD"}, "option '--rejected' needs '--model'"},
        TUsageCase{{"--min-el", "5", "a.CRD"}, "option '--min-el' needs '--model' or '--commands'"},
        TUsageCase{{"--max-el", "80", "a.CRD"}, "option '--max-el' needs '--model'"},
        TUsageCase{{"--model", "IA", "--fix", "XA=3", "a.CRD"},
                   "option '--fix' takes terms ('XA=3'): unknown term \"XA\""},
        TUsageCase{{"--model", "IA", "--fix", "TF=3,TF=4", "a.CRD"},
                   "option '--fix' takes each term once ('TF=3,TF=4'): term TF repeated"},
        TUsageCase{{"--model", "IA", "--fix", "TF", "a.CRD"},
                   "option '--fix' takes TERM=VALUE[,TERM=VALUE...], not 'TF'"},
        TUsageCase{{"--model", "IA", "--fix", "TF=x", "a.CRD"},
                   "option '--fix' takes a value in arcseconds for TF, not 'x'"},
        TUsageCase{{"--model", "IA,TF", "--fix", "TF=3", "a.CRD"},
                   "term TF is both fixed ('--fix') and fitted ('--model')"},
        TUsageCase{{"--model", "auto,HASA", "--fix", "HASA=3", "a.CRD"},
                   "term HASA is both fixed ('--fix') and fitted ('--model')"},
        TUsageCase{{"--model", "IA", "--fix", "HACA1=3", "a.CRD"},
                   "option '--fix' takes terms ('HACA1=3'): unknown term \"HACA1\" (the first "
                   "harmonic is written HACA)"},
        TUsageCase{{"--model", "IA", "--weights", "inverse", "a.CRD"},
                   "option '--weights' takes equal or run, not 'inverse'"},
        TUsageCase{{"--model", "IA", "--min-el", "91", "a.CRD"},
                   "option '--min-el' must lie within -90 to 90 degrees, not '91'"},
        TUsageCase{{"--model", "IA", "--min-el", "40", "--max-el", "30", "a.CRD"},
                   "option '--min-el' must be below '--max-el'"},
        TUsageCase{{"--plot", "run.PNG", "a.CRD", "b.CRD"},
                   "option '--plot' with a .png, .svg or .pdf file takes one FILE"},
        TUsageCase{{"--plot", "pictures", "x/a.CRD", "y/a.crd"},
                   "option '--plot' would draw two pictures to 'a.png' (FILE "
                   "'y/a.crd')"},
        TUsageCase{{"--model", "all", "--plot", "pictures", "model.CRD"},
                   "option '--plot' would draw two pictures to 'model.png' (FILE "
                   "'model.CRD')"}));

// -h and --help alike end the reading wherever they stand: what follows is not checked.
struct THelpCase {
    // The help option stands among arguments that would be errors if they were read: in {"a.CRD",
    // "-h", "--ini"} the last option lacks its value, yet the run must succeed.
    std::vector<std::string> Args;
};

class HelpTest : public VarnTrackTest, public ::testing::WithParamInterface<THelpCase> {};

// The usage line is pinned to the start of the output; the rest is looked for piece by piece, in
// no set order.
TEST_P(HelpTest, PrintsTheUsageOnStandardOutput)
{
    const TRun run = Run(GetParam().Args);
    EXPECT_EQ(run.Status, 0);
    // substr cuts at the end of a shorter output instead of throwing, so an empty or truncated
    // help text fails the comparison and the test goes on.
    EXPECT_EQ(run.Out.substr(0, std::string(kUsageLine).size()), kUsageLine);
    // Most entries are short pieces, so the text around them may change freely. The '--dut1' entry
    // also holds the column spacing and the line break, so a new layout of the list breaks it. The
    // last two come from the PreciseSun and Refraction headers, which ties the help to the text
    // kept there. The entries must all be C strings, because the braced list takes its one element
    // type from them.
    for (const char* option :
         {"--ini FILE",
          "--summary",
          "-j, --jobs N",
          "-h, --help",
          "--version",
          "--ini=FILE",
          "--ephemeris WORD    the Sun to compare with: theory",
          "Default: precise with --model,",
          "--dut1 SECONDS      UT1-UTC for the precise Sun, seconds, -0.9 to 0.9\n"
          "                      (default 0)",
          "--refraction WORD   none (default)",
          "--pressure HPA",
          "(default: the\n",
          "--temperature CELSIUS",
          "(default 10)",
          "--humidity PERCENT",
          "(default 50)",
          "--wavelength MICRONS",
          "default 0.55)",
          "--residuals",
          "--model TERMS",
          "--fix TERM=VALUE",
          "--weights WORD",
          "--clip K",
          "--rejected FILE",
          "--min-el DEG",
          "(default 10",
          "--max-el DEG",
          "(default 85",
          "(default 4)",
          "--plot PATH",
          PreciseSun::kStationHelp,
          Refraction::kRefractionHelp})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    // This also shows that the '--bogus' after '--help' is not reported, not even as a warning
    // beside the usage.
    EXPECT_EQ(run.Err, "");
}

// "--he" is the shortest form that works: "--h" also fits '--humidity' and is a usage error. A
// short -h acts as soon as it is met, so the rest of "-hv" and "-h=1" is not looked at, whereas
// "-vh" and "--help=x" are errors. In {"-j2", "-h"} the option before -h is valid and takes its
// joined value first.
INSTANTIATE_TEST_SUITE_P(Cases, HelpTest,
                         ::testing::Values(THelpCase{{"--help"}}, THelpCase{{"-h"}},
                                           THelpCase{{"--summary", "--help", "--bogus"}},
                                           THelpCase{{"a.CRD", "-h", "--ini"}}, THelpCase{{"--he"}},
                                           THelpCase{{"-hv"}}, THelpCase{{"-h=1"}},
                                           THelpCase{{"-j2", "-h"}}));

TEST_F(VarnTrackTest, VersionIsTheProjectsOwnWithTheLicence)
{
    // Only the first element spells out its type; the braced list takes its element type from it
    // and the others convert. The second case shows that '--version' ends the reading as help
    // does, so '--bogus' is not reported; the third is an abbreviation.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 {"--summary", "--version", "--bogus"},
                                                 {"--vers"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        // Compared whole, so the licence text here and in the program have to change together. The
        // version comes from the VARN_VERSION macro, and a new release needs no edit here.
        EXPECT_EQ(run.Out,
                  std::string("varn-track ") + VARN_VERSION +
                      "\n"
                      "License GPL-3.0-or-later: GNU GPL version 3 or later "
                      "<https://gnu.org/licenses/gpl.html>.\n"
                      "This is free software: you are free to change and redistribute it.\n"
                      "There is NO WARRANTY, to the extent permitted by law.\n");
        EXPECT_EQ(run.Err, "");
    }
}

// The same run written in GNU's other ways: abbreviated long options, a short option's value
// joined to it, a number with a "+".
TEST_F(VarnTrackTest, AbbreviationsJoinedValuesAndPlusSignsMeanTheSame)
{
    // The file name carries the start of the run, here 2005-06-12 10:30, so it cannot be changed
    // freely.
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    // The fully written command line is the reference. The other spellings are compared with its
    // output and not with fixed numbers, so this test stays valid when the computed values change.
    const TRun full = Run({"--ini", FIni, "--ephemeris", "precise", "--refraction", "radio",
                           "--temperature", "15", "--jobs", "2", "--residuals", path});
    // The test stops here if the reference run failed, since comparing the other spellings with a
    // failed run would prove nothing.
    ASSERT_EQ(full.Status, 0) << full.Err;
    ASSERT_EQ(full.Err, "");
    // The first spelling shortens the long options and joins 2 to -j; the second uses "=" for the
    // values and puts "--" before the file. An abbreviation has to fit one option only: "--refr"
    // does, while "--re" would also fit '--residuals' and '--rejected'. A new option that begins
    // like one of these would break the test. "15", "+15" and "+15.0" must all be read as the same
    // temperature.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--in", FIni, "--ephem=precise", "--refr", "radio", "--temp",
                                   "+15", "-j2", "--resid", path},
          {"--ini=" + FIni, "--ephemeris=precise", "--refraction=radio", "--temperature=+15.0",
           "-j", "+2", "--residuals", "--", path}}) {
        const TRun run = Run(args);
        // The first argument tells the two spellings apart in a failure: "--in" or "--ini=" with
        // its path.
        EXPECT_EQ(run.Out, full.Out) << args[0];
        EXPECT_EQ(run.Err, "") << args[0];
        EXPECT_EQ(run.Status, 0);
    }
}

// Options that do nothing with the others are said once on standard error; the run is the
// same as without them.
struct TNoEffectCase {
    std::vector<std::string> Args;   // the options besides the file
    std::vector<std::string> Plain;  // the same without those that have no effect
    // Each entry is what follows "varn-track: option " on its line. The order is the program's,
    // not the command line's: the '--offsets' case gives '--refraction' before '--ephemeris' but
    // expects the line on '--ephemeris' first.
    std::vector<std::string> Says;
};

// Only Args is printed, which is enough to find the case in the list below. It has to stay in the
// namespace of TNoEffectCase for GoogleTest to find it.
void PrintTo(const TNoEffectCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << '[' << arg << ']';
}

class NoEffectTest : public VarnTrackTest, public ::testing::WithParamInterface<TNoEffectCase> {};

// Two runs on the same file are compared, one with the idle options and one without. Nothing is
// assumed about the plain run itself, so a case still fits if that run writes to standard error or
// ends with a status other than 0.
TEST_P(NoEffectTest, SaidOnceAndTheRunUnchanged)
{
    // Both runs get this one path, as the output may name the file and would otherwise differ for
    // that reason alone.
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    // The list is taken by value because the parameter is const and shared by the whole test; the
    // lambda changes its own copy.
    const auto run = [&](std::vector<std::string> args) {
        // Added here so that the cases list only the options they are about. {"--dut1", "0.3"}
        // becomes --ini, its file, --dut1, 0.3 and then the path.
        args.insert(args.begin(), {"--ini", FIni});
        args.push_back(path);
        return Run(args);
    };
    const TRun noted = run(GetParam().Args);
    const TRun plain = run(GetParam().Plain);
    std::string says;
    // One line for each entry, however often the option was given: the first case has
    // '--residuals' twice and expects a single line.
    for (const std::string& line : GetParam().Says)
        says += "varn-track: option " + line + "\n";
    // The notes must come before anything else the run writes to standard error, and the rest must
    // equal the plain run's text to the letter.
    EXPECT_EQ(noted.Err, says + plain.Err);
    EXPECT_EQ(noted.Out, plain.Out);
    EXPECT_EQ(noted.Status, plain.Status);
}

// Plain drops an idle option together with its value: in the '--pressure' case 900 and 20 go too.
// It keeps the option that makes the other one idle, such as '--summary' for '--residuals'. For
// '--dut1' the cause is a default, the theory's Sun, so Plain is empty there.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoEffectTest,
    ::testing::Values(
        TNoEffectCase{{"--residuals", "--summary", "--residuals"},
                      {"--summary"},
                      {"'--residuals' has no effect with '--summary'"}},
        TNoEffectCase{{"--model", "IA", "--residuals"},
                      {"--model", "IA"},
                      {"'--residuals' has no effect with '--model'"}},
        TNoEffectCase{{"--dut1", "0.3"},
                      {},
                      {"'--dut1' has no effect with the theory's Sun (without '--ephemeris "
                       "precise')"}},
        TNoEffectCase{{"--pressure", "900", "--humidity", "20", "--ephemeris", "precise"},
                      {"--ephemeris", "precise"},
                      {"'--pressure' has no effect without '--refraction'",
                       "'--humidity' has no effect without '--refraction'"}},
        TNoEffectCase{{"--refraction", "radio", "--wavelength", "0.6"},
                      {"--refraction", "radio"},
                      {"'--wavelength' has no effect with '--refraction radio'"}},
        // Offsets tables bring their source positions: no Sun is computed for them.
        TNoEffectCase{{"--offsets", "--summary", "--refraction", "radio", "--ephemeris", "precise"},
                      {"--offsets", "--summary"},
                      {"'--ephemeris' has no effect with '--offsets' (the tables' source "
                       "positions are used as given)",
                       "'--refraction' has no effect with '--offsets' (the tables' source "
                       "positions are used as given)"}},
        // Each of these does something: nothing is said.
        TNoEffectCase{{"--ephemeris", "precise", "--dut1", "0.3", "--refraction", "optical",
                       "--wavelength", "0.6", "--residuals"},
                      {"--ephemeris", "precise", "--dut1", "0.3", "--refraction", "optical",
                       "--wavelength", "0.6", "--residuals"},
                      {}}));

// The manual's list of the options is the option table's, as --help's is.
TEST(VarnTrackManualTest, OptionsSectionIsTheOptionTables)
{
    // The environment has to name the source tree, the directory that holds data/varn-track.1. Run
    // by hand without the variable, the test fails at the next line.
    const char* sourceDir = std::getenv("VARN_SOURCE_DIR");
    // An ASSERT, because a path built from a null pointer is undefined behaviour. The two further
    // down likewise keep npos out of the arithmetic on positions.
    ASSERT_NE(sourceDir, nullptr);
    const std::string page = ReadAll(fs::path(sourceDir) / "data" / "varn-track.1");
    const std::string heading = ".SH OPTIONS\n";
    const std::size_t begin = page.find(heading);
    ASSERT_NE(begin, std::string::npos);
    // The search starts at the heading, so a paragraph mark earlier in the page is not taken. The
    // list itself must hold no line that is just ".PP", or it would be cut short there.
    const std::size_t end = page.find("\n.PP\n", begin);  // the list ends at a paragraph
    ASSERT_NE(end, std::string::npos);
    // The + 1 keeps the newline that ends the last line of the list, which is the first character
    // of the mark found. The heading has 12 characters, so with begin at 100 and end at 500 the
    // list starts at 112 and is 389 long, up to and including position 500. An empty list gives
    // length 0, not a wrapped-around number, since the mark is then found at the heading's own
    // newline.
    const std::string list = page.substr(begin + heading.size(), end + 1 - begin - heading.size());
    // The comparison is exact, spacing and markup included. On a failure the message prints the
    // table's text in full, ready to replace the list in the page.
    EXPECT_EQ(list, VarnTrack::ManualOptions())
        << "data/varn-track.1's OPTIONS list differs from the option table; the table gives:\n"
        << VarnTrack::ManualOptions();
}

// The INI's own name holds an "=", so the file is found only if the argument is split at the first
// one.
TEST_F(VarnTrackTest, OptionValueAfterAnEqualsSign)
{
    // The value runs to the end of the argument, "=" and all.
    const std::string ini = WriteIni("station=south.INI", kCapeTown);
    // The start time in the name, 12:30, must agree with the heading and the LocalTime given
    // below.
    const std::string path = Write("20050612-1230.CRD", FileText(kRecords));
    const TRun joined = Run({"--ini=" + ini, path});
    // The expected output is one heading for the file and then one row for each record, in the
    // order of kRecords. The rows are computed for kCapeTown, the station written to the INI, so
    // they also show that this INI was the one used.
    std::string expected = Section(path, "2005-06-12 12:30");
    for (const TRecord& r : kRecords)
        expected += Row(r, kCapeTown, LocalTime(2005, 6, 12, 12, 30));
    EXPECT_EQ(joined.Out, expected);
    EXPECT_EQ(joined.Err, "");
    EXPECT_EQ(joined.Status, 0);
    // The same run with the value as an argument of its own; here only the output is compared.
    const TRun separate = Run({"--ini", ini, path});
    EXPECT_EQ(separate.Out, joined.Out);
}

TEST_F(VarnTrackTest, DoubleDashEndsTheOptions)
{
    // After "--" the word "--summary" is a FILE name, even though it is also a valid option. Read
    // as an option it would leave no FILE, which is a usage error with status 2.
    const TRun run = Run({"--ini", FIni, "--", "--summary"});
    // The heading is printed even for a file that cannot be read, with "none" in place of the
    // start time, as the name "--summary" holds no date.
    EXPECT_EQ(run.Out, Section("--summary", "none"));
    // The order is part of the check: first the two notes that follow from the missing start time,
    // then the error about the file. Each line begins with the FILE's name and not with
    // "varn-track: ", as usage errors do.
    EXPECT_EQ(run.Err, std::string("--summary: ") + kNoStartTime1 + "\n--summary: " + kNoSun2 +
                           "\n--summary: Ошибка!\n--summary: does not exist.\n");
    // 1 says that the command line was understood but the FILE failed.
    EXPECT_EQ(run.Status, 1);
}

}  // namespace
