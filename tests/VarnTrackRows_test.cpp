// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: the tracks as the chart plots them.
#include "SunReferenceTable.h"
#include "ephemeris/SunPos.h"
#include "platform/DateTime.h"
#include "recording/CoordFile.h"
#include "sky/PreciseSun.h"
#include "sky/Refraction.h"
#include "tests/SpecialFiles.h"
#include "track/TrackLoad.h"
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

// The tracks

struct TNameCase {
    // Each of the three cases spells the same moment, 2005-06-12 10:30, in another form: packed
    // digits, dotted day-first, and an underscore with a suffix after the time. One expected
    // output therefore serves them all.
    const char* Name;
};

class NameFormTest : public VarnTrackTest, public ::testing::WithParamInterface<TNameCase> {};

// The expected text is built from the records and the start, then compared whole, so a change in
// any column, separator or line order fails here. The separate look at one azimuth below it does
// not depend on Row, which could otherwise share a mistake with the program.
TEST_P(NameFormTest, StartFromTheNameAndBothTracksAsTheChartPlotsThem)
{
    const std::string path = Write(GetParam().Name, FileText(kRecords));
    const TRun run = Run({"--ini", FIni, path});
    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    std::string expected = Section(path, "2005-06-12 10:30");
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, start);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
    // 3pi/2 stays 270 at a northern station.
    const std::vector<std::string> lines = Split(run.Out, '\n');
    // Section accounts for two lines and each record for one, so three records give five. The
    // indexing below relies on this, hence ASSERT: a shorter output ends the test before lines[3]
    // is read.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NEAR(std::stod(Split(lines[3], ',')[1]), 270.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Names, NameFormTest,
                         ::testing::Values(TNameCase{"20050612-1030.CRD"},
                                           TNameCase{"12.6.2005-10.30.CRD"},
                                           TNameCase{"20050612_1030-x.CRD"}));

// The counterpart of the northern case: there 270 is printed as it is, here it becomes 270 - 360 =
// -90. The rule applies to the antenna's azimuth and the Sun's alike, and the station's settings
// file decides it.
TEST_F(VarnTrackTest, SouthernStationPlotsAzimuthsAbove180Minus360)
{
    // Around noon at Cape Town the Sun passes north: its azimuth goes from about 10 to 350.
    const std::string ini = WriteIni("south.INI", kCapeTown);
    // The times are offsets from the 12:30 start, so the last record falls at 13:30, after the Sun
    // has crossed north. Antenna azimuths of 270, 90 and about 5.7 degrees cover both sides of
    // 180.
    const std::vector<TRecord> records = {
        {0, 3 * std::numbers::pi / 2, 0.5}, {1800, std::numbers::pi / 2, 0.5}, {3600, 0.1, 0.5}};
    const std::string path = Write("20050612-1230.CRD", FileText(records));
    const TRun run = Run({"--ini", ini, path});

    const TDateTime start = LocalTime(2005, 6, 12, 12, 30);
    std::string expected = Section(path, "2005-06-12 12:30");
    for (const TRecord& r : records)
        expected += Row(r, kCapeTown, start);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.Status, 0);

    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::string> first = Split(lines[2], ',');
    const std::vector<std::string> last = Split(lines[4], ',');
    EXPECT_NEAR(std::stod(first[1]), -90.0, 1e-12);
    EXPECT_GT(std::stod(first[3]), 0.0);  // the Sun still east of north
    EXPECT_LT(std::stod(last[3]), 0.0);   // and past it: minus 360
    // A Sun at about 350 is plotted at about -10. The lower bound rejects a value that went below
    // zero by more than the one turn subtracted.
    EXPECT_GT(std::stod(last[3]), -90.0);
}

// The second line has a decimal comma, "3,2", which stops the reading. The row at 0 stays, and the
// row at 120 is not printed although it is well formed.
TEST_F(VarnTrackTest, BadNumberMidFileKeepsTheRowsBeforeIt)
{
    const std::string path =
        Write("20050612-1030.CRD", "0 0 3.1 0.9\r\n60 0 3,2 0.9\r\n120 0 3.3 0.9\r\n");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") +
                           Row({0, 3.1, 0.9}, kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    // The general message comes first and the reason second, both under the file's path. The exit
    // status is 1 even though a row was printed.
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": Invalid numeric input.\n");
    EXPECT_EQ(run.Status, 1);
}

// The start comes from the name, so the section is printed even with nothing to read. An empty
// file gets the general message alone, with no second line giving a reason.
TEST_F(VarnTrackTest, EmptyFileDoesNotLoad)
{
    const std::string path = Write("20050612-1030.CRD", "");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30"));
    EXPECT_EQ(run.Err, path + ": Ошибка!\n");
    EXPECT_EQ(run.Status, 1);
}

// Good files stand at both ends of the list, with different records, so a run that stops early or
// mixes up the files' rows is noticed.
TEST_F(VarnTrackTest, GoesOnAfterAFileThatFails)
{
    const std::string first = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    const std::string missing = Missing("20050613-1030.CRD");
    const std::string bad = Write("20050614-1030.CRD", "1 2 3 x\r\n");
    const std::string last = Write("20050615-1030.CRD", FileText({kRecords[1]}));
    const TRun run = Run({"--ini", FIni, first, missing, bad, last});

    // Sections follow the order of the arguments, and the two failing files keep theirs, without
    // rows. The missing file still shows its start, since that is read from its name.
    EXPECT_EQ(run.Out, Section(first, "2005-06-12 10:30") +
                           Row(kRecords[0], kMoscow, LocalTime(2005, 6, 12, 10, 30)) +
                           Section(missing, "2005-06-13 10:30") + Section(bad, "2005-06-14 10:30") +
                           Section(last, "2005-06-15 10:30") +
                           Row(kRecords[1], kMoscow, LocalTime(2005, 6, 15, 10, 30)));
    EXPECT_EQ(run.Err, missing + ": Ошибка!\n" + missing + ": does not exist.\n" + bad +
                           ": Ошибка!\n" + bad + ": Invalid numeric input.\n");
    // One failure is enough for status 1; the good file at the end does not reset it.
    EXPECT_EQ(run.Status, 1);
}

// A file that did not open is told in its own terms, one line after the window's own "Ошибка!".
TEST_F(VarnTrackTest, AFileThatDidNotOpenSaysWhy)
{
    // This file is never loaded here: it serves as a path component in the third case, where
    // something is looked for beneath it.
    const std::string regular = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    fs::create_directory(FDir / "20050613-1030.CRD");
    const struct {
        std::string Path;
        const char* Says;
    } cases[] = {
        {Missing("20050614-1030.CRD"), "does not exist."},
        {Missing("no-directory/20050614-1030.CRD"), "does not exist."},  // not "Invalid filename"
        {regular + "/20050614-1030.CRD", "does not exist."},             // under a file
        {(FDir / "20050613-1030.CRD").string(), "is a directory."},
    };
    // Each path gets a run of its own, so the status and messages belong to that path alone.
    for (const auto& c : cases) {
        const TRun run = Run({"--ini", FIni, c.Path});
        EXPECT_EQ(run.Err, c.Path + ": Ошибка!\n" + c.Path + ": " + c.Says + "\n") << c.Path;
        EXPECT_EQ(run.Status, 1) << c.Path;
    }
}

// Without a start time or without settings the antenna track alone is printed; the messages
// come in the window's order, start time first.
struct TNoSunCase {
    const char* Name;
    bool SettingsExist;
    // The start as the section prints it, "none" where the name gives no usable one.
    const char* Start;
    // In the order expected on the error stream, without the path, which the test puts before
    // each.
    std::vector<std::string> Messages;
    int Status;  // 1 where the Sun needed the settings that could not be read
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TNoSunCase; without it a failing case is shown as raw bytes.
void PrintTo(const TNoSunCase& c, std::ostream* out)
{
    *out << c.Name;
}

class NoSunTest : public VarnTrackTest, public ::testing::WithParamInterface<TNoSunCase> {};

TEST_P(NoSunTest, AntennaTrackOnlyWithTheMessages)
{
    const TNoSunCase& c = GetParam();
    const std::string path = Write(c.Name, FileText(kRecords));
    // A path to a file that does not exist stands for missing settings, so the default place is
    // not searched.
    const TRun run = Run({"--ini", c.SettingsExist ? FIni : Missing("none.INI"), path});
    std::string expected = Section(path, c.Start);
    // Start 0 makes Row leave the Sun out. It is used even for the 1899-12-29 case, whose section
    // does show a start.
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, 0);
    EXPECT_EQ(run.Out, expected);
    std::string messages;
    for (const std::string& line : c.Messages)
        messages += path + ": " + line + "\n";
    EXPECT_EQ(run.Err, messages);
    EXPECT_EQ(run.Status, c.Status);
}

// The last two cases differ only in the name, yet end in 1 and 0: with a start the Sun lacked just
// the settings, while without one it could not be computed anyway. That last case also repeats
// kNoSun2, once after each reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoSunTest,
    ::testing::Values(
        TNoSunCase{"track.CRD", true, "none", {kNoStartTime1, kNoSun2}, 0},
        TNoSunCase{"20051301-1030.CRD", true, "none", {kNoStartTime1, kNoSun2}, 0},  // month 13
        // A start before 1899-12-30 is below 0: no Sun, yet no message; one exactly at it is 0.
        TNoSunCase{"29.12.1899-12.00.CRD", true, "1899-12-29 12:00", {}, 0},
        TNoSunCase{"30.12.1899-0.0.CRD", true, "none", {kNoStartTime1, kNoSun2}, 0},
        // Missing settings fail the run where the Sun needed them.
        TNoSunCase{"20050612-1030.CRD", false, "2005-06-12 10:30", {kNoSettings1, kNoSun2}, 1},
        TNoSunCase{
            "track.CRD", false, "none", {kNoStartTime1, kNoSun2, kNoSettings1, kNoSun2}, 0}));

TEST_F(VarnTrackTest, SettingsBesideTheExecutableNotInTheCurrentDirectory)
{
    // A copy of the program in a directory of its own; the current directory holds settings
    // that must not be read.
    const fs::path bin = FDir / "bin";
    fs::create_directory(bin);
    const std::string program = (bin / "varn-track").string();
    // copy_file carries the file's attributes over, so the copy can be executed.
    fs::copy_file(FProgram, program);
    const fs::path cwd = FDir / "cwd";
    fs::create_directory(cwd);
    // These settings are valid: were they read, the first run would print the Sun and end with
    // status 0.
    fs::copy_file(FIni, cwd / "VARNL.INI");
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));

    // No --ini here, so the program has to look for its settings by itself.
    TRun run = Run({path}, program, cwd.string());
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, path + ": " + kNoSettings1 + "\n" + path + ": " + kNoSun2 + "\n");
    EXPECT_EQ(run.Status, 1);

    // The only change between the two runs; the file in the current directory stays, so the new
    // result comes from this copy.
    fs::copy_file(FIni, bin / "VARNL.INI");
    run = Run({path}, program, cwd.string());
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") +
                           Row(kRecords[0], kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

// The name on disk is raw single-byte text, while the output is expected in UTF-8, on both
// streams. The file must still be opened by its original bytes, which the printed row proves.
TEST_F(VarnTrackTest, NamesThatAreNotUtf8AreShownFromWindows1251)
{
    // "Солнце.CRD" as a station's Windows system names it.
    const std::string path = Write("\xD1\xEE\xEB\xED\xF6\xE5.CRD", FileText({kRecords[0]}));
    const std::string shown = (FDir / "Солнце.CRD").string();
    const TRun run = Run({"--ini", FIni, path});
    // The name holds no date, so the start is "none" and the two no-start messages follow, each
    // under the converted name.
    EXPECT_EQ(run.Out, Section(shown, "none") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, shown + ": " + kNoStartTime1 + "\n" + shown + ": " + kNoSun2 + "\n");
}

}  // namespace
