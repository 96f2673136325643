// SPDX-License-Identifier: GPL-3.0-or-later
// The option table: GNU's rules over a small table of its own, and the help and manual lists it
// gives.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "track/TrackOptionTable.h"

namespace {

using VarnTrack::TOptionRow;
using VarnTrack::TOptionTable;
using VarnTrack::TParsedLine;

// A table whose options write what they were given, in order, to `log`: "--in" is a whole
// name and the beginning of "--input".
TOptionTable LoggingTable(std::vector<std::string>& log)
{
    // Makes a row's setter from a name to log under. The setters keep a reference to `log`, so
    // that vector must outlive the table. The value "bad" is refused with a reason and leaves
    // nothing in the log, which lets a case tell a refused option from an applied one.
    const auto logged = [&log](const char* name) {
        return [&log, name](const std::string& value, std::string& reason) {
            if (value == "bad") {
                reason = "refuses 'bad'";
                return false;
            }
            log.push_back(std::string(name) + "=" + value);
            return true;
        };
    };
    // An empty value name makes an option that takes no value: "--verbose" is logged as "v=", with
    // nothing after the sign. Its help text holds a line break so that the help list has a second
    // line to indent, and its manual text is empty so that the manual list has an entry with a tag
    // alone.
    return TOptionTable("tool", {
                                    {"--in", "", "X", "in", ".B in\n", logged("in")},
                                    {"--input", "-i", "FILE", "input", "Input.\n", logged("input")},
                                    {"--verbose", "-v", "", "say more\nand more", "", logged("v")},
                                    VarnTrack::HelpRow([&log] { log.push_back("help"); }),
                                });
}

// One command line and what must come of it. Log is checked even where parsing fails, so a failing
// case must list the options applied before the error; Operands are checked only where parsing
// succeeds.
struct TParseCase {
    std::vector<std::string> Args;
    std::vector<std::string> Log;  // the options applied, in order
    std::vector<std::string> Operands;
    const char* Error;  // empty: parsed
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it when a test
// fails. The brackets keep empty arguments and arguments with spaces apart.
void PrintTo(const TParseCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << '[' << arg << ']';
}

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, ReadsByGnusRules)
{
    std::vector<std::string> log;
    TParsedLine parsed;
    std::string error;
    const bool ok = LoggingTable(log).Parse(GetParam().Args, parsed, error);
    // Compared on success too, where the error must have stayed empty.
    EXPECT_EQ(error, GetParam().Error);
    EXPECT_EQ(ok, std::string(GetParam().Error).empty());
    EXPECT_EQ(log, GetParam().Log);
    if (ok) {
        EXPECT_EQ(parsed.Operands, GetParam().Operands);
    }
}

// "-vifile" is read letter by letter: v takes no value, so the reading goes on to i, which takes
// the rest, "file". "--inp" begins only "--input" and so stands for it, while "--i" begins both
// names and equals neither, so it is ambiguous.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        // A whole name wins over the longer name it begins; a beginning of one name is it.
        TParseCase{
            {"--in", "a", "--inp=b", "--input", "c"}, {"in=a", "input=b", "input=c"}, {}, ""},
        TParseCase{{"--verb", "f", "-v"}, {"v=", "v="}, {"f"}, ""},
        // Short options: clustered, a value joined or next, whatever it looks like.
        TParseCase{
            {"-vifile", "-i", "-x", "-", "g"}, {"v=", "input=file", "input=-x"}, {"-", "g"}, ""},
        TParseCase{{"--in=", "--input=--", "-i", "--"}, {"in=", "input=--", "input=--"}, {}, ""},
        // "--" ends the options; the help ends the reading.
        TParseCase{{"a", "--", "-v", "--in"}, {}, {"a", "-v", "--in"}, ""},
        TParseCase{{"-v", "--he", "--bogus", "-i"}, {"v=", "help"}, {}, ""},
        TParseCase{{"-vh", "-i"}, {"v=", "help"}, {}, ""},
        // Errors name the argument; the options before it are applied.
        TParseCase{
            {"--i", "a"}, {}, {}, "option '--i' is ambiguous; possibilities: '--in' '--input'"},
        TParseCase{{"--inputs"}, {}, {}, "unknown option '--inputs'"},
        TParseCase{{"-vx"}, {}, {}, "unknown option '-x' in '-vx'"},
        TParseCase{{"--verbose=1"}, {}, {}, "option '--verbose' takes no value"},
        TParseCase{{"-v", "-i"}, {}, {}, "option '--input' needs a value (FILE)"},
        TParseCase{{"-v", "--in", "bad", "--in", "x"}, {"v="}, {}, "option '--in' refuses 'bad'"}));

// The text starts after 22 characters: "  --in X" is 8 long and gets 14 spaces. A line break
// inside a help text starts a new line with 22 spaces before it.
TEST(OptionTableTest, HelpListsEachOptionWithItsValueFromColumn23)
{
    std::vector<std::string> log;
    EXPECT_EQ(LoggingTable(log).HelpList(),
              "  --in X              in\n"
              "  -i, --input FILE    input\n"
              "  -v, --verbose       say more\n"
              "                      and more\n"
              "  -h, --help          print this text and exit\n"
              "  --                  end of options: every argument after it is a FILE\n");
}

// Hyphens of option names are written as roff's \- so that they print as minus signs. An option
// with a value alternates bold and italic with .BI; one without uses .BR, or .B where there is a
// single name.
TEST(OptionTableTest, ManualListsEachOptionAsATaggedParagraph)
{
    std::vector<std::string> log;
    EXPECT_EQ(LoggingTable(log).ManualList(),
              ".TP\n.BI \\-\\-in \" X\"\n.B in\n"
              ".TP\n.BI \\-i \" FILE\" \"\\fR, \\fP\\-\\-input \" FILE\nInput.\n"
              ".TP\n.BR \\-v \", \" \\-\\-verbose\n"
              ".TP\n.BR \\-h \", \" \\-\\-help\nPrint the usage and exit.\n"
              ".TP\n.B \\-\\-\nEnd of options: every argument after it is a\n.IR FILE .\n");
}

// Value counts only where Valid is true; the refused texts carry a 0 that is not compared.
struct TNumberCase {
    const char* Text;
    bool Valid;
    double Value;
};

class NumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(NumberTest, TakesAPlusAsTheReadersDo)
{
    double value = -1;
    std::string reason;
    EXPECT_EQ(VarnTrack::ParseNumberOption(GetParam().Text, value, reason), GetParam().Valid);
    if (GetParam().Valid)
        EXPECT_EQ(value, GetParam().Value);
    else
        EXPECT_EQ(reason, std::string("needs a number, not '") + GetParam().Text + "'");
    // The whole-number reader is held to the same cases, its expectation derived from theirs:
    // "+0.5" is a valid number, but its truncation 0 differs from 0.5, so it must be refused here.
    // This holds only while the valid values lie within -100 to 100; a case outside that range
    // would need an expectation of its own.
    long long whole = -1;
    const bool wholeValid =
        VarnTrack::ParseWholeIn(GetParam().Text, -100, 100, "whole", whole, reason);
    EXPECT_EQ(wholeValid, GetParam().Valid && std::trunc(GetParam().Value) == GetParam().Value);
}

// strtod would take " 1" and "inf", so these cases tell the option reader from a bare call of it.
// "+-1" and "++1" check that a plus is followed by no second sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTest,
    ::testing::Values(TNumberCase{"+15", true, 15}, TNumberCase{"-2", true, -2},
                      TNumberCase{"+0.5", true, 0.5}, TNumberCase{"+", false, 0},
                      TNumberCase{"+-1", false, 0}, TNumberCase{"++1", false, 0},
                      TNumberCase{"1+", false, 0}, TNumberCase{" 1", false, 0},
                      TNumberCase{"inf", false, 0}, TNumberCase{"", false, 0}));

}  // namespace
