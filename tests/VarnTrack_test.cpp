// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: the built executable run on small coordinate files, its standard
// output, standard error and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Starts the built varn-track as a child process on coordinate files written to a temporary
// directory, then compares what it printed with text worked out in the test's own process. The
// expected Sun comes from ChartSun or ExpectedSun and the expected lines from Row and Section,
// whose numbers are formatted so that rows can be compared as exact text. ChartSun passes the
// station through SunPos's global variables, which the fixture saves before a test and puts back
// after it. Tests of threads take a run with one thread as the reference and hold runs with more
// threads to it. A few tests go past the executable and call the loading code directly, to compare
// with its rows or to make it run out of memory.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Row multiplies by this factor and its text is compared for equality with the program's, so a
// factor rounded differently could change a last printed digit and fail the tests of rows.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Used where a test works in degrees and needs radians: for the angles written to a coordinate
// file and for the arguments of sines and cosines.
constexpr double kDegToRad = std::numbers::pi / 180.0;

// The column line with its line end, as Section appends it. With --residuals two more columns
// follow, and SunChoiceTest checks that longer line by itself.
const char* const kHeader = "t,antenna_az,antenna_el,sun_az,sun_el\n";
// Eight columns. The summary tests pick fields by their position here: 1 is the record count, 3 to
// 6 the means and deviations, 7 the largest separation.
const char* const kSummaryHeader = "file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep\n";
// The opening line of the usage text alone. Tests compare it with the beginning of the output and
// take the rest of the text from --help.
const char* const kUsageLine =
    "Usage: varn-track [--ini FILE] [--ephemeris theory|precise] [--dut1 SECONDS]\n";
// "Error determining the start time of tracking!" The tests add the file's path and ": " before
// the message and a line end after it.
const char* const kNoStartTime1 = "Ошибка определения времени начала сопровождения!";
// "Error loading the INI file", printed when the settings cannot be read.
const char* const kNoSettings1 = "Ошибка загрузки INI-файла";
// "Calculation of the Sun's coordinates is impossible". It follows each of the two messages above,
// so a file that lacks both a start time and settings gets it twice.
const char* const kNoSun2 = "Расчет координат Солнца невозможен";

// A station as the settings file holds it: latitude and longitude in degrees, north and east
// positive, and Zone in whole hours to be subtracted from local time to get UT.
struct TStation {
    double Lat, Long, Height;
    int Zone;
};
constexpr TStation kMoscow{55.75, 37.62, 150, 5};  // zone 5: not the default 3
// The negative latitude is what matters: it selects the branch that shows azimuths above 180 as
// negative ones.
constexpr TStation kCapeTown{-33.92, 18.42, 10, 2};

// The shortest decimal text that reads back as the same double: 0.1 gives "0.1" and 270.0 gives
// "270". Files written with it therefore carry the test's values without loss, and two equal
// doubles always give equal text.
std::string Shortest(double value)
{
    // The longest shortest form of a double has 24 characters, such as -2.2250738585072014e-308,
    // so 32 are enough and the error code needs no check. to_chars writes no terminating zero,
    // hence the string built from two pointers.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A local moment as a count of days: the whole part is the date, counted from 1899-12-30, and the
// fraction is the time, so 10:30 adds 0.4375.
TDateTime LocalTime(int year, int month, int day, int hour, int minute)
{
    TDateTime date = 0, time = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. A failed conversion marks the test as failed but lets it run on.
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// The Sun in degrees as the chart plots it, for a record `seconds` after a local start.
void ChartSun(const TStation& station, TDateTime start, double seconds, double& az, double& el)
{
    // SunAzEl has no station among its arguments, so the globals are set at every call. Tests that
    // alternate between stations depend on this.
    SunPos::StationLat = station.Lat;
    SunPos::StationLong = station.Long;
    SunPos::StationHeight = station.Height;
    double azimuth, elevation;
    // The start and the zone are local, and SunAzEl wants UT in days. For a start at 10:30 in zone
    // 5 the record at 3600 seconds is taken at 10:30 + 1:00 - 5:00 = 06:30 UT. The divisors are
    // doubles, as Zone / 24 in integers would be 0.
    SunPos::SunAzEl(start + seconds / 86400.0 - station.Zone / 24.0, azimuth, elevation);
    az = azimuth * kRadToDeg;
    // A southern station's chart runs through north without a jump: 270 becomes -90 and 350
    // becomes -10, while 180 itself stays. Latitude 0 counts as northern.
    if (station.Lat < 0 && az > 180)
        az -= 360;
    el = elevation * kRadToDeg;
}

// One line of a coordinate file without its second column, for which FileText writes 0.
struct TRecord {
    double Seconds, Azimuth, Elevation;  // radians, as the file holds them
};

// The bytes of a coordinate file: {0, 3.1, 0.9} becomes "0 0 3.1 0.9" with a CR LF end. No records
// give an empty text, which the program treats as a file that does not load.
std::string FileText(const std::vector<TRecord>& records)
{
    std::string text;
    for (const TRecord& r : records)
        text += Shortest(r.Seconds) + " 0 " + Shortest(r.Azimuth) + " " + Shortest(r.Elevation) +
                "\r\n";
    return text;
}

// The row varn-track prints for a record: the Sun only with a start time.
std::string Row(const TRecord& r, const TStation& station, TDateTime start)
{
    // The antenna's azimuth is folded by the same rule as the Sun's in ChartSun, so that both
    // columns of a row stay comparable: 3pi/2 is 270 at Moscow and -90 at Cape Town.
    double az = r.Azimuth * kRadToDeg;
    if (station.Lat < 0 && az > 180)
        az -= 360;
    std::string row =
        Shortest(r.Seconds) + "," + Shortest(az) + "," + Shortest(r.Elevation * kRadToDeg);
    // A start of 0 stands for "no Sun" here. Callers pass it when the name gives no start and also
    // when the settings are missing. The two commas keep the row at five columns.
    if (start == 0)
        return row + ",,\n";
    double sunAz, sunEl;
    ChartSun(station, start, r.Seconds, sunAz, sunEl);
    return row + "," + Shortest(sunAz) + "," + Shortest(sunEl) + "\n";
}

// A delimiter at the very end adds no empty part: "a\nb\n" gives two lines, and "1,2,3,," gives
// four fields, not five. Counts of fields thus hold for rows whose last column is filled; rows
// that end in empty columns are compared as whole text instead.
std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, delimiter))
        parts.push_back(part);
    return parts;
}

struct TRun {
    // Stays -1 when the program could not be started or was ended by a signal, which no exit
    // status from 0 to 255 can be mistaken for.
    int Status = -1;
    std::string Out, Err;
};

// Reads in binary, so CR LF and picture bytes arrive unchanged. A file that cannot be opened gives
// an empty string and no error, which is why callers check for emptiness where it matters.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest makes a new fixture object for each test, so each gets a directory of its own,
// default settings for Moscow in FIni, and SunPos's station restored afterwards.
class VarnTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the first ASSERT: GoogleTest calls TearDown even when SetUp fails, and
        // TearDown would otherwise write the zeros of FSaved into the globals.
        FSaved = {SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight};
        const char* binaryDir = std::getenv("VARN_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr) << "VARN_BINARY_DIR is not set";
        FProgram = (fs::path(binaryDir) / "tools" / "varn-track").string();
        ASSERT_TRUE(fs::exists(FProgram)) << FProgram;
        // mkdtemp replaces the six X characters in place with a unique ending, so it needs a
        // writable string and not a literal. FDir takes the finished name only after success.
        std::string pattern = (fs::temp_directory_path() / "varn-track-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        // Keeps the captured output apart from the files a test writes, so a test may use any name
        // in FDir itself except "run".
        fs::create_directory(FDir / "run");
        FIni = WriteIni("VARNL.INI", kMoscow);
    }
    void TearDown() override
    {
        // The globals outlive the test in the same process. In the order of SetUp: latitude,
        // longitude, height.
        SunPos::StationLat = FSaved[0];
        SunPos::StationLong = FSaved[1];
        SunPos::StationHeight = FSaved[2];
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail a test that passed.
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    // Creates or replaces a file in the test's directory and returns its full path. Tests that
    // loop over stations rely on the replacement.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (FDir / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. The program refuses a file that a writer still holds open, so a stream kept
        // alive until the run would change the result.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Writes the station in the section and keys the program reads, with CR LF line ends. Shortest
    // keeps the numbers exact, so the program and ChartSun work from the same doubles.
    std::string WriteIni(const std::string& name, const TStation& s)
    {
        return Write(name, "[Станция]\r\nStLat=" + Shortest(s.Lat) + "\r\nStLong=" +
                               Shortest(s.Long) + "\r\nStHeight=" + Shortest(s.Height) +
                               "\r\nZone=" + std::to_string(s.Zone) + "\r\n");
    }
    // A path inside the test's directory that is not created here. Tests use it for files that
    // must not exist and for names under which they then make a FIFO.
    std::string Missing(const std::string& name) const { return (FDir / name).string(); }
    // Runs make-sample with `args` in the test's directory; true when it succeeded.
    bool MakeSample(const std::vector<std::string>& args)
    {
        // make-sample is expected in the same directory as varn-track. It runs with FDir as its
        // current directory, and the tests find its file there under the name of its --start
        // value, such as 20240621-1130.CRD.
        const std::string program = (fs::path(FProgram).parent_path() / "make-sample").string();
        std::vector<std::string> all(args);
        return Run(all, program, FDir.string()).Status == 0;
    }

    // Runs `program` (varn-track by default) with `args` in the directory `cwd` (the test's own
    // when empty).
    TRun Run(const std::vector<std::string>& args, std::string program = {},
             const std::string& cwd = {}, bool together = false)
    {
        if (program.empty())
            program = FProgram;
        const std::string outPath = (FDir / "run" / "stdout").string();
        const std::string errPath = (FDir / "run" / "stderr").string();
        // The child's argument list holds pointers into `program` and `copies`, since posix_spawn
        // takes char* and the caller's strings are const. Neither may change or go away before the
        // spawn, or the pointers would dangle.
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        // posix_spawn finds the end of the list by this null pointer.
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        // The actions are carried out in the child, in the order they are added, before the
        // program starts. The test's own descriptors and current directory are untouched.
        posix_spawn_file_actions_init(&actions);
        constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
        // Standard output goes to a file and not a pipe: the parent does not read until the child
        // has ended, and a child that filled a pipe would then wait forever. O_TRUNC drops what
        // the previous run in this test left.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), kCreate, 0600);
        // With `together`, descriptor 2 becomes a copy of 1. They share one file position, so the
        // file shows messages and rows in the order they were written. All of it is then in Out,
        // the one stream such callers read.
        if (together)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), kCreate, 0600);
        // A nonportable addition to the POSIX actions. Setting the directory in the child lets a
        // test try relative names without moving the whole test process.
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        pid_t pid = 0;
        // posix_spawn returns its error number and does not search PATH, so `program` must be a
        // path to the file.
        const int error =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        TRun run;
        EXPECT_EQ(error, 0) << "cannot start " << program;
        // No child exists in this case, so there is nothing to wait for. The result keeps its
        // status of -1 and empty texts.
        if (error != 0)
            return run;
        int status = 0;
        // The wait comes before the files are read, since they are complete only when the child
        // has ended. It also leaves no zombie process behind.
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "varn-track did not exit normally";
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(outPath);
        run.Err = ReadAll(errPath);
        return run;
    }

    // The two lines that open a file's rows: "# PATH start=2005-06-12 10:30" and the column names.
    // Callers pass "none" where the program finds no start time in the name.
    static std::string Section(const std::string& path, const std::string& start)
    {
        return "# " + path + " start=" + start + "\n" + kHeader;
    }

    fs::path FDir;
    std::string FProgram, FIni;
    // SunPos's latitude, longitude and height as they were before the test.
    std::array<double, 3> FSaved{};
};

// Records that cross 180 degrees of azimuth: 3pi/2 is 270 for a northern station, -90 for a
// southern one.
const std::vector<TRecord> kRecords = {
    {0, 3.1, 0.9}, {3600, 3 * std::numbers::pi / 2, 0.8}, {5400.5, std::numbers::pi / 2, 0.25}};

// ---------------------------------------------------------------------------------------------
// The tracks

struct TNameCase {
    // A file name that carries the start 2005-06-12 10:30 in one of the accepted forms.
    const char* Name;
};

class NameFormTest : public VarnTrackTest, public ::testing::WithParamInterface<TNameCase> {};

// The same records under differently written names must give the same section start and the same
// Sun, which shows that date and time are taken from the name and not from the contents.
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
    // Comment line, column names and three rows. Index 3 is therefore the second record, the one
    // at 3pi/2. The size is asserted first because the next line indexes.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NEAR(std::stod(Split(lines[3], ',')[1]), 270.0, 1e-12);
}

// Year first with a dash; day first with dots and a month of one digit; an underscore with further
// text after the time. All three mean the same moment.
INSTANTIATE_TEST_SUITE_P(Names, NameFormTest,
                         ::testing::Values(TNameCase{"20050612-1030.CRD"},
                                           TNameCase{"12.6.2005-10.30.CRD"},
                                           TNameCase{"20050612_1030-x.CRD"}));

TEST_F(VarnTrackTest, SouthernStationPlotsAzimuthsAbove180Minus360)
{
    // Around noon at Cape Town the Sun passes north: its azimuth goes from about 10 to 350.
    const std::string ini = WriteIni("south.INI", kCapeTown);
    // Azimuths 270, 90 and about 5.7 degrees, so one of them is folded and two are not. The times
    // are 12:30, 13:00 and 13:30 local: at longitude 18.42 mean noon falls at 12 - 18.42 / 15 =
    // 10.77 UT, about 12:46 in zone 2, between the first record and the last.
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
    // The exact comparison above uses Row, which folds by its own rule. These checks state the
    // values independently, so an error shared by Row and the program would still show.
    EXPECT_NEAR(std::stod(first[1]), -90.0, 1e-12);
    EXPECT_GT(std::stod(first[3]), 0.0);  // the Sun still east of north
    EXPECT_LT(std::stod(last[3]), 0.0);   // and past it: minus 360
    EXPECT_GT(std::stod(last[3]), -90.0);
}

// A decimal comma in the second record stops the file there. The good record before it is printed,
// and the one after it at 120 seconds is not, although it is well formed.
TEST_F(VarnTrackTest, BadNumberMidFileKeepsTheRowsBeforeIt)
{
    const std::string path =
        Write("20050612-1030.CRD", "0 0 3.1 0.9\r\n60 0 3,2 0.9\r\n120 0 3.3 0.9\r\n");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") +
                           Row({0, 3.1, 0.9}, kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    // Two lines per failure: the general "Error!" and then the reason. The status is 1 even though
    // a row was printed.
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": Invalid numeric input.\n");
    EXPECT_EQ(run.Status, 1);
}

// A file without records counts as a failure, but there is no reason to name, so the general
// message stands alone. The section's two opening lines are printed all the same.
TEST_F(VarnTrackTest, EmptyFileDoesNotLoad)
{
    const std::string path = Write("20050612-1030.CRD", "");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30"));
    EXPECT_EQ(run.Err, path + ": Ошибка!\n");
    EXPECT_EQ(run.Status, 1);
}

// Two good files stand around a missing one and an unreadable one. The start comes from the name,
// so even the missing file has a section with its date; the exit status reports that something
// failed although the last file loaded.
TEST_F(VarnTrackTest, GoesOnAfterAFileThatFails)
{
    const std::string first = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    const std::string missing = Missing("20050613-1030.CRD");
    const std::string bad = Write("20050614-1030.CRD", "1 2 3 x\r\n");
    const std::string last = Write("20050615-1030.CRD", FileText({kRecords[1]}));
    const TRun run = Run({"--ini", FIni, first, missing, bad, last});

    EXPECT_EQ(run.Out, Section(first, "2005-06-12 10:30") +
                           Row(kRecords[0], kMoscow, LocalTime(2005, 6, 12, 10, 30)) +
                           Section(missing, "2005-06-13 10:30") + Section(bad, "2005-06-14 10:30") +
                           Section(last, "2005-06-15 10:30") +
                           Row(kRecords[1], kMoscow, LocalTime(2005, 6, 15, 10, 30)));
    EXPECT_EQ(run.Err, missing + ": Ошибка!\n" + missing + ": File not found.\n" + bad +
                           ": Ошибка!\n" + bad + ": Invalid numeric input.\n");
    EXPECT_EQ(run.Status, 1);
}

// Without a start time or without settings the antenna track alone is printed; the messages
// come in the window's order, start time first.
struct TNoSunCase {
    const char* Name;
    // False points --ini at a file that does not exist.
    bool SettingsExist;
    // The start as the section's first line shows it, "none" if there is none.
    const char* Start;
    // The expected lines of standard error in order, without the path that the test puts before
    // each.
    std::vector<std::string> Messages;
};

// GoogleTest finds this by the argument's type and names the case with it in its reports; without
// it the struct would be shown as raw bytes.
void PrintTo(const TNoSunCase& c, std::ostream* out)
{
    *out << c.Name;
}

class NoSunTest : public VarnTrackTest, public ::testing::WithParamInterface<TNoSunCase> {};

TEST_P(NoSunTest, AntennaTrackOnlyWithTheMessages)
{
    const TNoSunCase& c = GetParam();
    const std::string path = Write(c.Name, FileText(kRecords));
    const TRun run = Run({"--ini", c.SettingsExist ? FIni : Missing("none.INI"), path});
    std::string expected = Section(path, c.Start);
    // Start 0 makes Row leave the Sun's columns empty, also in the cases whose section shows a
    // date, because there the settings are missing or the date lies before day 0.
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, 0);
    EXPECT_EQ(run.Out, expected);
    std::string messages;
    for (const std::string& line : c.Messages)
        messages += path + ": " + line + "\n";
    EXPECT_EQ(run.Err, messages);
    // A track without the Sun is a valid result, so the messages on standard error do not change
    // the status.
    EXPECT_EQ(run.Status, 0);
}

// The explanation "impossible" is repeated after each cause, so the last case, with neither a date
// nor settings, expects four lines. In the two cases around 1899-12-30 the day count itself
// decides: -0.5 or so is shown as a date, and exactly 0 cannot be told from no date.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoSunTest,
    ::testing::Values(
        TNoSunCase{"track.CRD", true, "none", {kNoStartTime1, kNoSun2}},
        TNoSunCase{"20051301-1030.CRD", true, "none", {kNoStartTime1, kNoSun2}},  // month 13
        // A start before 1899-12-30 is below 0: no Sun, yet no message; one exactly at it is 0.
        TNoSunCase{"29.12.1899-12.00.CRD", true, "1899-12-29 12:00", {}},
        TNoSunCase{"30.12.1899-0.0.CRD", true, "none", {kNoStartTime1, kNoSun2}},
        TNoSunCase{"20050612-1030.CRD", false, "2005-06-12 10:30", {kNoSettings1, kNoSun2}},
        TNoSunCase{"track.CRD", false, "none", {kNoStartTime1, kNoSun2, kNoSettings1, kNoSun2}}));

TEST_F(VarnTrackTest, SettingsBesideTheExecutableNotInTheCurrentDirectory)
{
    // A copy of the program in a directory of its own; the current directory holds settings
    // that must not be read.
    const fs::path bin = FDir / "bin";
    fs::create_directory(bin);
    const std::string program = (bin / "varn-track").string();
    // copy_file takes over the permissions as well, so the copy can be run.
    fs::copy_file(FProgram, program);
    const fs::path cwd = FDir / "cwd";
    fs::create_directory(cwd);
    // A decoy: the current directory has perfectly good settings, and the first run must still
    // report that it found none.
    fs::copy_file(FIni, cwd / "VARNL.INI");
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));

    // No --ini here, so the program has to look for VARNL.INI by itself.
    TRun run = Run({path}, program, cwd.string());
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, path + ": " + kNoSettings1 + "\n" + path + ": " + kNoSun2 + "\n");
    EXPECT_EQ(run.Status, 0);

    // The same command again, with the settings now beside the copied program. The Sun's columns
    // appear, which shows that the first run failed for the place and not for the contents.
    fs::copy_file(FIni, bin / "VARNL.INI");
    run = Run({path}, program, cwd.string());
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") +
                           Row(kRecords[0], kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

TEST_F(VarnTrackTest, NamesThatAreNotUtf8AreShownFromWindows1251)
{
    // "Солнце.CRD" as a station's Windows system names it.
    const std::string path = Write("\xD1\xEE\xEB\xED\xF6\xE5.CRD", FileText({kRecords[0]}));
    // The file on disk has the six Windows-1251 bytes in its name, while both output streams must
    // show the UTF-8 spelling. The name carries no date, so the conversion is seen in the section
    // line and in the messages alike.
    const std::string shown = (FDir / "Солнце.CRD").string();
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(shown, "none") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, shown + ": " + kNoStartTime1 + "\n" + shown + ": " + kNoSun2 + "\n");
}

// ---------------------------------------------------------------------------------------------
// The command line

struct TUsageCase {
    // The arguments after the program's name, in order.
    std::vector<std::string> Args;
    // The complaint without "varn-track: " before it and without its line end.
    const char* Says;
};

// Brackets around each argument make an empty one visible: [--ini][][a.CRD].
void PrintTo(const TUsageCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << '[' << arg << ']';
}

class UsageErrorTest : public VarnTrackTest, public ::testing::WithParamInterface<TUsageCase> {};

// One line that names what is wrong, then the usage text as --help prints it.
TEST_P(UsageErrorTest, ExitsWith2AndTheUsageOnStandardError)
{
    // The usage text is taken from the program itself, so a changed option description does not
    // have to be repeated here.
    const std::string usage = Run({"--help"}).Out;
    // Without this check a --help that printed nothing would make `usage` empty, and the
    // comparison below would then accept an error without any usage text.
    ASSERT_EQ(usage.substr(0, std::string(kUsageLine).size()), kUsageLine);
    const TRun run = Run(GetParam().Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, std::string("varn-track: ") + GetParam().Says + "\n" + usage);
}

// The files named here need not exist: the command line is judged as a whole before a file is
// read. Values are matched in full, so "2x" and "0.1s" are refused, 99999999999 does not fit in 32
// bits, and "Radio" differs from "radio" by its case. The last two cases fail because names map to
// pictures by their stem: x/a.CRD and y/a.crd both give a.png, and model.CRD meets the model's own
// model.png.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        TUsageCase{{}, "no FILE given"}, TUsageCase{{"--summary"}, "no FILE given"},
        TUsageCase{{"--ini", "x.INI", "--"}, "no FILE given"},
        TUsageCase{{"--ini=x.INI"}, "no FILE given"},
        TUsageCase{{"a.CRD", "--ini"}, "option '--ini' needs a FILE"},
        TUsageCase{{"--ini=", "a.CRD"}, "option '--ini' needs a FILE"},
        TUsageCase{{"--ini", "", "a.CRD"}, "option '--ini' needs a FILE"},
        TUsageCase{{"--summary=yes", "a.CRD"}, "option '--summary' takes no value"},
        TUsageCase{{"--help=x"}, "option '--help' takes no value"},
        TUsageCase{{"--bogus", "a.CRD"}, "unknown option '--bogus'"},
        TUsageCase{{"--bogus=1", "a.CRD"}, "unknown option '--bogus=1'"},
        TUsageCase{{"--in=x.INI", "a.CRD"}, "unknown option '--in=x.INI'"},
        TUsageCase{{"a.CRD", "-s"}, "unknown option '-s'"},
        TUsageCase{{"-hv"}, "unknown option '-hv'"}, TUsageCase{{"-h=1"}, "unknown option '-h=1'"},
        TUsageCase{{"a.CRD", "-j"}, "option '--jobs' needs a N"},
        TUsageCase{{"-j", "0", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '0'"},
        TUsageCase{{"--jobs=-2", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '-2'"},
        TUsageCase{{"--jobs", "2x", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not '2x'"},
        TUsageCase{{"-j", "99999999999", "a.CRD"},
                   "option '--jobs' needs a whole number of threads above 0, not "
                   "'99999999999'"},
        TUsageCase{{"-j4", "a.CRD"}, "unknown option '-j4'"},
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
                   "option '--pressure' must be 0 hPa or more, not '-1'"},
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
        TUsageCase{{"--model=", "a.CRD"},
                   "option '--model' takes a list of terms (''): empty list of "
                   "terms"},
        TUsageCase{{"--model", "IA", "--summary", "a.CRD"},
                   "options '--model' and '--summary' cannot be used together"},
        TUsageCase{{"--clip", "3", "a.CRD"}, "option '--clip' needs '--model'"},
        TUsageCase{{"--model", "IA", "--clip", "-1", "a.CRD"},
                   "option '--clip' must be 0 or more, not '-1'"},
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
    std::vector<std::string> Args;
};

class HelpTest : public VarnTrackTest, public ::testing::WithParamInterface<THelpCase> {};

// Exit status 0 and nothing on standard error: help that was asked for goes to standard output,
// while the same text after a mistake goes to standard error.
TEST_P(HelpTest, PrintsTheUsageOnStandardOutput)
{
    const TRun run = Run(GetParam().Args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.substr(0, std::string(kUsageLine).size()), kUsageLine);
    // Each piece may stand anywhere in the text, so options can be reordered without touching this
    // list. Pieces that contain a line break and spaces also pin the layout at that place.
    for (const char* option :
         {"--ini FILE",
          "--summary",
          "-j, --jobs N",
          "-h, --help",
          "--version",
          "--ini=FILE",
          "--ephemeris WORD    the Sun to compare with: theory (default)",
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
          "(default 0.55)",
          "--residuals",
          "--model TERMS",
          "--clip K",
          "(default 4)",
          "--plot PATH",
          PreciseSun::kStationHelp,
          Refraction::kRefractionHelp})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.Err, "");
}

// In the last two cases the arguments after the help option would be errors by themselves, an
// unknown option and an --ini without its file.
INSTANTIATE_TEST_SUITE_P(Cases, HelpTest,
                         ::testing::Values(THelpCase{{"--help"}}, THelpCase{{"-h"}},
                                           THelpCase{{"--summary", "--help", "--bogus"}},
                                           THelpCase{{"a.CRD", "-h", "--ini"}}));

TEST_F(VarnTrackTest, VersionIsTheProjectsOwn)
{
    // The second list puts an unknown option after --version, which must end the reading of the
    // arguments just as help does. VARN_VERSION is set by the build, so the expected text follows
    // the project's version.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--summary", "--version", "--bogus"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, std::string("varn-track ") + VARN_VERSION + "\n");
        EXPECT_EQ(run.Err, "");
    }
}

// The settings file has an equals sign in its own name, so splitting at the last one, or at all of
// them, would look for a file that does not exist. Cape Town's folded azimuths in the rows prove
// that this file was read.
TEST_F(VarnTrackTest, OptionValueAfterAnEqualsSign)
{
    // The value runs to the end of the argument, "=" and all.
    const std::string ini = WriteIni("station=south.INI", kCapeTown);
    const std::string path = Write("20050612-1230.CRD", FileText(kRecords));
    const TRun joined = Run({"--ini=" + ini, path});
    std::string expected = Section(path, "2005-06-12 12:30");
    for (const TRecord& r : kRecords)
        expected += Row(r, kCapeTown, LocalTime(2005, 6, 12, 12, 30));
    EXPECT_EQ(joined.Out, expected);
    EXPECT_EQ(joined.Err, "");
    EXPECT_EQ(joined.Status, 0);
    // The value as an argument of its own must lead to the same output as the joined form.
    const TRun separate = Run({"--ini", ini, path});
    EXPECT_EQ(separate.Out, joined.Out);
}

// After "--" the word --summary is a file name. The output proves it: a section with rows' column
// names and not a summary table, then the messages for a name without a date and for a file that
// is not there.
TEST_F(VarnTrackTest, DoubleDashEndsTheOptions)
{
    const TRun run = Run({"--ini", FIni, "--", "--summary"});
    EXPECT_EQ(run.Out, Section("--summary", "none"));
    EXPECT_EQ(run.Err, std::string("--summary: ") + kNoStartTime1 + "\n--summary: " + kNoSun2 +
                           "\n--summary: Ошибка!\n--summary: File not found.\n");
    EXPECT_EQ(run.Status, 1);
}

// ---------------------------------------------------------------------------------------------
// --summary

// The angle between two directions, degrees, from their unit vectors.
double Separation(double az1, double el1, double az2, double el2)
{
    // The direction as x, y, z on the unit sphere: cos(el) cos(az), cos(el) sin(az), sin(el).
    // Azimuths that differ by 360 degrees give the same vector, so callers need not fold them
    // first.
    const auto vector = [](double az, double el) {
        return std::array<double, 3>{std::cos(el * kDegToRad) * std::cos(az * kDegToRad),
                                     std::cos(el * kDegToRad) * std::sin(az * kDegToRad),
                                     std::sin(el * kDegToRad)};
    };
    const auto a = vector(az1, el1), b = vector(az2, el2);
    const std::array<double, 3> cross = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // The length of the cross product is the sine of the angle and the dot product its cosine.
    // atan2 of the two stays accurate near 0 and near 180 degrees, where the arc cosine of the dot
    // product loses digits. Opposite directions give 0 and -1, hence 180.
    return std::atan2(std::hypot(cross[0], cross[1], cross[2]), dot) * kRadToDeg;
}

TEST_F(VarnTrackTest, SummaryOfATrackOffsetFromTheSunByKnownAmounts)
{
    // Around the Sun's lower culmination at Moscow (21:30 UT, 02:30 in zone 5) its azimuth
    // passes 360 to 0. The antenna runs 0.1 and 0.3 degrees above the Sun in turn, and 0.2
    // and -0.4 degrees along the sky beside it (the azimuth offset divided by cos of the
    // Sun's elevation); its azimuths are written as the mount gives them, 0 to 2pi.
    const TDateTime start = LocalTime(2005, 6, 12, 2, 0);
    // Even records take the first value and odd ones the second. Over 60 records the elevation has
    // mean (0.1 + 0.3) / 2 = 0.2 and square mean (0.01 + 0.09) / 2 = 0.05; along the sky the mean
    // is (0.2 - 0.4) / 2 = -0.1 and the square mean (0.04 + 0.16) / 2 = 0.1. The record count must
    // stay even for these figures to hold.
    const double elOffsets[2] = {0.1, 0.3}, skyAzOffsets[2] = {0.2, -0.4};
    std::vector<TRecord> records;
    double maxSeparation = 0;
    bool crossesNorth = false;
    // One record a minute from 02:00 to 02:59, so the passage through north near 02:30 lies inside
    // the run.
    for (int i = 0; i < 60; ++i) {
        const double t = 60.0 * i;
        double sunAz, sunEl;
        ChartSun(kMoscow, start, t, sunAz, sunEl);
        // A step along the sky covers a larger step of azimuth the farther the direction is from
        // the horizon, hence the division by the cosine. The program has to undo it to report 0.2
        // and -0.4.
        const double az = sunAz + skyAzOffsets[i % 2] / std::cos(sunEl * kDegToRad);
        const double el = sunEl + elOffsets[i % 2];
        // fmod keeps the sign of its first argument, so 360 is added before it: -0.3 becomes
        // 359.7, and 360.2 becomes 0.2.
        const double written = std::fmod(az + 360.0, 360.0);
        // The offsets are small, so a difference above 180 arises just when the offset carried the
        // antenna across north. Such a record shows whether the program wraps the difference,
        // since without it one offset would count as almost 360 degrees.
        crossesNorth |= std::fabs(written - sunAz) > 180;
        records.push_back({t, written * kDegToRad, el * kDegToRad});
        maxSeparation = std::max(maxSeparation, Separation(az, el, sunAz, sunEl));
    }
    ASSERT_TRUE(crossesNorth) << "the fixture must wrap an azimuth difference";

    const std::string path = Write("20050612-0200.CRD", FileText(records));
    // The same records under a name with a comma. The time still reads as 02:00, so the figures
    // must be equal and the name field alone differs.
    const std::string commaPath = Write("20050612-0200,copy.CRD", FileText(records));
    const std::string noStart = Write("track.CRD", FileText(kRecords));
    const TRun run = Run({"--summary", "--ini", FIni, path, commaPath, noStart});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, noStart + ": " + kNoStartTime1 + "\n" + noStart + ": " + kNoSun2 + "\n");

    const std::vector<std::string> lines = Split(run.Out, '\n');
    // The column names and one line for each of the three files.
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0] + "\n", kSummaryHeader);
    // Splitting at commas is valid for this line because `path` has none and so is not quoted.
    const std::vector<std::string> fields = Split(lines[1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    EXPECT_EQ(fields[0], path);
    EXPECT_EQ(fields[1], "60");
    EXPECT_EQ(fields[2], "2005-06-12 02:00");
    // The means and deviations worked out at the offsets above. The tolerance of 1e-9 degrees
    // covers the rounding on the way through radians and text.
    EXPECT_NEAR(std::stod(fields[3]), 0.2, 1e-9);              // el_mean
    EXPECT_NEAR(std::stod(fields[4]), std::sqrt(0.05), 1e-9);  // el_rms
    EXPECT_NEAR(std::stod(fields[5]), -0.1, 1e-9);             // az_mean
    EXPECT_NEAR(std::stod(fields[6]), std::sqrt(0.1), 1e-9);   // az_rms
    EXPECT_NEAR(std::stod(fields[7]), maxSeparation, 1e-9);    // max_sep
    // The odd records lie about sqrt(0.3 x 0.3 + 0.4 x 0.4) = 0.5 degrees from the Sun, so a
    // maximum below 0.4 would mean that the fixture itself is wrong.
    EXPECT_GT(maxSeparation, 0.4);

    // A comma in the name quotes the field; the figures are the same.
    EXPECT_EQ(lines[2], "\"" + commaPath + "\"" + lines[1].substr(path.size()));
    // No start time: the records, and no figures.
    EXPECT_EQ(lines[3], noStart + ",3,none,,,,,");
}

TEST_F(VarnTrackTest, SummaryOfLargeSeparationsUpToTheOppositeDirection)
{
    // The antenna far from the Sun (parked, say), and in one file pointing exactly away.
    struct TOffset {
        double El, Az;  // degrees; Az 180 with El the Sun's own negated: the opposite point
        // When set, the elevation is taken as the Sun's negated and El is ignored; Az must then be
        // 180 to reach the opposite point.
        bool Opposite;
    };
    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    // Writes a file whose records lie at the given offsets from the Sun, ten minutes apart, and
    // returns through its last argument the largest separation. Unlike the member Write, it works
    // out the records itself.
    const auto write = [&](const std::string& name, const std::vector<TOffset>& offsets,
                           double& maxSeparation) {
        std::vector<TRecord> records;
        maxSeparation = 0;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double t = 600.0 * double(i);
            double sunAz, sunEl;
            ChartSun(kMoscow, start, t, sunAz, sunEl);
            const double az = sunAz + offsets[i].Az;
            // The opposite point has the Sun's azimuth plus 180 and its elevation with the sign
            // changed: for the Sun at 100 and 30 degrees it is 280 and -30.
            const double el = offsets[i].Opposite ? -sunEl : sunEl + offsets[i].El;
            records.push_back({t, az * kDegToRad, el * kDegToRad});
            maxSeparation = std::max(maxSeparation, Separation(az, el, sunAz, sunEl));
        }
        return Write(name, FileText(records));
    };
    double farMax = 0, oppositeMax = 0;
    const std::string far =
        write("20050612-1030.CRD", {{40, 0, false}, {-20, 120, false}, {3, -7, false}}, farMax);
    const std::string opposite =
        write("20050612-1030-b.CRD", {{1, 1, false}, {0, 180, true}}, oppositeMax);
    const TRun run = Run({"--summary", "--ini", FIni, far, opposite});
    EXPECT_EQ(run.Status, 0);
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    // at() throws on a line with too few fields and so ends the test with a failure, where an
    // index would read past the end.
    EXPECT_NEAR(std::stod(Split(lines[1], ',').at(7)), farMax, 1e-9);
    EXPECT_GT(farMax, 100.0);
    // At exactly 180 degrees the sine part is nearly 0, the place where a formula based on the
    // cosine alone would miss this tolerance.
    EXPECT_NEAR(std::stod(Split(lines[2], ',').at(7)), 180.0, 1e-9);
    EXPECT_NEAR(oppositeMax, 180.0, 1e-9);
}

TEST_F(VarnTrackTest, SummaryOfFilesThatDoNotLoad)
{
    // One good record and then a letter where a number belongs. The summary has to count the first
    // and still report the failure.
    const std::string bad = Write("20050612-1030.CRD", FileText({kRecords[0]}) + "1 0 x 0\r\n");
    const std::string empty = Write("20050613-1030.CRD", "");
    const TRun run = Run({"--summary", "--ini", FIni, bad, empty});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              bad + ": Ошибка!\n" + bad + ": Invalid numeric input.\n" + empty + ": Ошибка!\n");
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    // The record before the bad number counts, as the window keeps its points.
    const std::vector<std::string> fields = Split(lines[1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    EXPECT_EQ(fields[1], "1");
    EXPECT_FALSE(fields[7].empty());
    // No records leave the figures empty, though the start is still shown because it comes from
    // the name.
    EXPECT_EQ(lines[2], empty + ",0,2005-06-13 10:30,,,,,");
}

// ---------------------------------------------------------------------------------------------
// The Sun's choice: the theory unchanged, ERFA's precise Sun, refraction, residuals

// Whether `actual` is `expected`, which an optimised build made: byte for byte in such a
// build. A Debug build with the sanitizers computes the theory's block of Suns with other
// instructions, some units in the last place apart: there the text is the same with every
// number within 1e-12 of its own.
void ExpectSameOutput(const std::string& actual, const std::string& expected)
{
#ifdef NDEBUG
    // EXPECT_TRUE on the comparison and not EXPECT_EQ: a difference would otherwise print both
    // long texts.
    EXPECT_TRUE(actual == expected) << "the output differs";
#else
    const std::vector<std::string> lines = Split(actual, '\n'), wanted = Split(expected, '\n');
    // Lines are then compared pairwise by index, so unequal counts must end the function here.
    ASSERT_EQ(lines.size(), wanted.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], ','),
                                       wantedFields = Split(wanted[i], ',');
        ASSERT_EQ(fields.size(), wantedFields.size()) << lines[i];
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // Equal text passes whatever it is, which settles the paths, the column names and the
            // empty fields. Fields that differ must be numbers, or from_chars fails below.
            if (fields[f] == wantedFields[f])
                continue;
            double value = 0, wantedValue = 0;
            const std::string& a = fields[f];
            const std::string& b = wantedFields[f];
            ASSERT_EQ(std::from_chars(a.data(), a.data() + a.size(), value).ec, std::errc()) << a;
            ASSERT_EQ(std::from_chars(b.data(), b.data() + b.size(), wantedValue).ec, std::errc())
                << b;
            // The bound is 1e-12 for values up to 1 and grows with the value beyond that, to
            // 2.7e-10 for 270 degrees.
            ASSERT_LE(std::fabs(value - wantedValue), 1e-12 * std::max(1.0, std::fabs(wantedValue)))
                << lines[i] << " against " << wanted[i];
        }
    }
#endif
}

// The theory, with or without the words that choose it, prints what varn-track printed before
// it could choose (the files were made by that varn-track, optimised, from the committed
// sample); the choices print the same bytes in every build.
TEST_F(VarnTrackTest, TheoryIsByteIdenticalToTheEarlierOutputOnTheSample)
{
    const fs::path source = std::getenv("VARN_SOURCE_DIR");
    const std::string rows = ReadAll(source / "tests" / "data" / "varn-track-sample.csv");
    const std::string summary =
        ReadAll(source / "tests" / "data" / "varn-track-sample-summary.csv");
    // ReadAll gives an empty text for a file it cannot open. Stopping here names the missing
    // reference and not a difference in the output.
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(summary.empty());
    const std::string samples = (source / "samples").string();
    // The default's output of this very build. The other choices are compared with it byte for
    // byte, even in a Debug build, where the comparison with the stored files allows for rounding.
    std::string defaultRows, defaultSummary;
    // The empty choice must stay first, because its run fills the two texts the others are held
    // to. The last one also gives UT1-UTC and a humidity, which must not affect the theory without
    // refraction.
    for (const std::vector<std::string>& choice :
         {std::vector<std::string>{},
          {"--ephemeris", "theory"},
          {"--ephemeris=theory", "--refraction", "none", "--dut1", "0.3", "--humidity", "90"}}) {
        std::vector<std::string> args = choice;
        // Relative names, with the samples' directory as the current one: the section line then
        // shows "20050612-1030.CRD" alone and matches the stored output on any machine.
        args.insert(args.end(), {"--ini", "VARNL.INI", "20050612-1030.CRD"});
        TRun run = Run(args, {}, samples);
        EXPECT_EQ(run.Status, 0);
        if (choice.empty()) {
            ExpectSameOutput(run.Out, rows);
            defaultRows = run.Out;
        } else {
            EXPECT_TRUE(run.Out == defaultRows) << "rows differ from the default's";
        }
        // --summary goes before everything else so that the file name remains the last argument.
        // The same vector serves both runs.
        args.insert(args.begin(), "--summary");
        run = Run(args, {}, samples);
        EXPECT_EQ(run.Status, 0);
        if (choice.empty()) {
            ExpectSameOutput(run.Out, summary);
            defaultSummary = run.Out;
        } else {
            EXPECT_EQ(run.Out, defaultSummary);
        }
    }
}

// The Sun varn-track should print for a record, degrees as the chart plots them: the theory's
// (ChartSun) or the precise track's, lifted by the refraction of the given air.
struct TSunChoice {
    const char* Name;
    // Selects the precise track over the theory in ExpectedSun; Args must make the same choice for
    // the program.
    bool Precise;
    Refraction::TModel Model;
    // The command line that corresponds to the other fields. A pressure given here has to be
    // repeated in Pressure, or the expected Sun is refracted by other air.
    std::vector<std::string> Args;
    double Pressure;  // hPa; negative: the standard atmosphere at the station
};

void PrintTo(const TSunChoice& c, std::ostream* out)
{
    *out << c.Name;
}

// Gives azimuth and elevation in degrees. In between, `el` holds radians in both branches, because
// the refraction works on radians.
void ExpectedSun(const TSunChoice& c, const TStation& station, TDateTime start, double seconds,
                 double dut1, double& az, double& el)
{
    if (!c.Precise) {
        ChartSun(station, start, seconds, az, el);
        // ChartSun returned degrees. This brings the theory's elevation to the unit the precise
        // branch produces, before the common part below.
        el *= kDegToRad;
    } else {
        // The precise track wants longitude before latitude, and both in radians, while TStation
        // holds latitude first and in degrees.
        PreciseSun::TSunTrack track(
            {station.Long * kDegToRad, station.Lat * kDegToRad, station.Height}, dut1);
        double azimuth;
        EXPECT_GE(track.SunAzEl(start + seconds / 86400.0 - station.Zone / 24.0, azimuth, el), 0);
        az = azimuth * kRadToDeg;
        if (station.Lat < 0 && az > 180)
            az -= 360;
    }
    // The program's defaults for temperature, humidity and wavelength, taken from its own header
    // so that both sides change together. A negative pressure asks for the standard one at the
    // station's height, as the program uses when --pressure is absent.
    Refraction::TAir air{c.Pressure < 0 ? Refraction::StandardPressure(station.Height) : c.Pressure,
                         Refraction::kDefaultTemperature, Refraction::kDefaultHumidity,
                         Refraction::kDefaultWavelength};
    // Without a model the elevation is left exactly as it was. Refraction lifts the elevation and
    // does not touch the azimuth.
    if (c.Model != Refraction::TModel::None)
        el = Refraction::RefractedElevation(el, Refraction::RefractionConstants(c.Model, air));
    el *= kRadToDeg;
}

class SunChoiceTest : public VarnTrackTest, public ::testing::WithParamInterface<TSunChoice> {};

// An antenna 60" above the Sun and 30" beside it along the sky: --residuals gives them back,
// and the Sun's columns are the chosen Sun's.
TEST_P(SunChoiceTest, ResidualsGiveTheAntennasKnownOffsetsBack)
{
    // The records are built around the Sun that ExpectedSun gives, so the test checks both the
    // choice of the Sun and the arithmetic of the residuals: a wrong Sun would show in the Sun's
    // columns and in the differences.
    const TSunChoice& c = GetParam();
    constexpr double kDElArcsec = 60, kDXelArcsec = 30, kDut1 = -0.4;
    // One northern and one southern station, with the same file names; the second pass replaces
    // the files of the first.
    for (const TStation& station : {kMoscow, kCapeTown}) {
        const std::string ini = WriteIni("station.INI", station);
        const TDateTime start = LocalTime(2005, 6, 12, 12, 0);
        std::vector<TRecord> records;
        std::vector<std::array<double, 2>> suns;
        for (int i = 0; i < 20; ++i) {
            const double t = 90.0 * i + 0.25;
            double az, el;
            ExpectedSun(c, station, start, t, kDut1, az, el);
            suns.push_back({az, el});
            // 30 arc seconds along the sky as a difference of azimuth: 30 / 3600 = 0.00833
            // degrees, divided by the cosine of the Sun's elevation.
            const double antennaAz = az + kDXelArcsec / 3600 / std::cos(el * kDegToRad);
            // ExpectedSun may give a negative azimuth at Cape Town, while the file holds 0 to 2pi.
            // -10 is written as 350 degrees, and the program shows it as -10 again.
            records.push_back({t, std::fmod(antennaAz + 360, 360) * kDegToRad,
                               (el + kDElArcsec / 3600) * kDegToRad});
        }
        const std::string path = Write("20050612-1200.CRD", FileText(records));
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--dut1", Shortest(kDut1), "--residuals", "--ini", ini, path});
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        const std::vector<std::string> lines = Split(run.Out, '\n');
        // The section line and the column names come before the rows, hence the 2 here and in the
        // index below.
        ASSERT_EQ(lines.size(), records.size() + 2) << run.Out;
        EXPECT_EQ(lines[1], "t,antenna_az,antenna_el,sun_az,sun_el,d_el,d_xel");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::vector<std::string> fields = Split(lines[i + 2], ',');
            ASSERT_EQ(fields.size(), 7u) << lines[i + 2];
            // Degrees for the Sun's columns and arc seconds for the residuals. A bound of 1e-9
            // degrees is 3.6e-6 arc seconds, so the two kinds of tolerance are of a similar size.
            EXPECT_NEAR(std::stod(fields[3]), suns[i][0], 1e-9) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[4]), suns[i][1], 1e-9) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[5]), kDElArcsec, 1e-6) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[6]), kDXelArcsec, 1e-6) << lines[i + 2];
        }
    }
}

// The last argument turns Name into the end of the test's name. GoogleTest accepts letters, digits
// and underscores there, so a Name may hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Choices, SunChoiceTest,
    ::testing::Values(
        TSunChoice{"theory", false, Refraction::TModel::None, {}, -1},
        TSunChoice{
            "theory_optical", false, Refraction::TModel::Optical, {"--refraction", "optical"}, -1},
        TSunChoice{"precise", true, Refraction::TModel::None, {"--ephemeris", "precise"}, -1},
        TSunChoice{"precise_radio_default_air",
                   true,
                   Refraction::TModel::Radio,
                   {"--ephemeris", "precise", "--refraction", "radio"},
                   -1},
        TSunChoice{"precise_radio_given_pressure",
                   true,
                   Refraction::TModel::Radio,
                   {"--ephemeris", "precise", "--refraction=radio", "--pressure", "700"},
                   700}),
    [](const auto& info) { return std::string(info.param.Name); });

// The precise Sun through the whole program against the independent astropy table: one file
// per row, its station and clock in the settings and the name, UT1-UTC and the air on the
// command line.
TEST_F(VarnTrackTest, PreciseSunAgreesWithTheAstropyTable)
{
    const std::vector<SunReferenceTable::TRow> rows = SunReferenceTable::Read();
    std::vector<SunReferenceTable::TRow> chosen;
    for (const SunReferenceTable::TRow& row : rows)
        if (row.FEl > 5)
            chosen.push_back(row);
    ASSERT_GT(chosen.size(), 100u);
    constexpr std::size_t kCases = 16;
    constexpr double kArcsec = 1.0 / 3600;
    for (std::size_t k = 0; k < kCases; ++k) {
        // Spreads 16 picks evenly over the chosen rows: k = 0 takes the first and k = 15 the last,
        // with the index rounded down between them. The product is formed before the division, as
        // the other order would lose the fraction.
        const SunReferenceTable::TRow& row = chosen[k * (chosen.size() - 1) / (kCases - 1)];
        SCOPED_TRACE(row.FUtc);
        // Zone 0, because the table's times are UTC and the name is read as local time.
        const std::string ini = WriteIni("row.INI", {row.FLat, row.FLon, row.FHeight, 0});
        // "YYYY-MM-DDThh:mm:ss.sss": the minute in the name, the seconds in the record.
        const std::string utc = row.FUtc;
        // Cuts the digits out by position: "2005-06-12T10:30:15.250" would give 20050612-1030.CRD,
        // with 15.250 left for the record's seconds.
        const std::string name = utc.substr(0, 4) + utc.substr(5, 2) + utc.substr(8, 2) + "-" +
                                 utc.substr(11, 2) + utc.substr(14, 2) + ".CRD";
        // The antenna's 1 and 0.5 radians merely complete the record; the test reads the Sun's
        // columns.
        const std::string path = Write(name, utc.substr(17) + " 0 1 0.5\r\n");
        const std::vector<std::string> common = {"--ephemeris",       "precise", "--dut1",
                                                 Shortest(row.FDut1), "--ini",   ini};
        // The table holds humidity as a fraction and the option takes percent, so 0.5 is passed as
        // 50.
        const std::vector<std::string> air = {"--pressure",    Shortest(row.FPressure),
                                              "--temperature", Shortest(row.FTemperature),
                                              "--humidity",    Shortest(100 * row.FHumidity)};
        struct TMode {
            std::vector<std::string> Args;
            double El;
        };
        // The same instant without refraction and with the radio and the optical model, each
        // beside the table's elevation for it. The wavelength goes with the optical case alone.
        const TMode modes[] = {
            {{}, row.FEl},
            {{"--refraction", "radio"}, row.FElRadio},
            {{"--refraction", "optical", "--wavelength", Shortest(row.FWavelength)},
             row.FElOptical}};
        for (const TMode& mode : modes) {
            std::vector<std::string> args = common;
            args.insert(args.end(), mode.Args.begin(), mode.Args.end());
            if (!mode.Args.empty())
                args.insert(args.end(), air.begin(), air.end());
            args.push_back(path);
            const TRun run = Run(args);
            EXPECT_EQ(run.Status, 0) << run.Err;
            const std::vector<std::string> lines = Split(run.Out, '\n');
            ASSERT_EQ(lines.size(), 3u) << run.Out;
            const std::vector<std::string> fields = Split(lines[2], ',');
            ASSERT_EQ(fields.size(), 5u) << lines[2];
            const double az = std::stod(fields[3]), el = std::stod(fields[4]);
            // remainder brings the difference into -180 to 180: 359.9999 against 0.0001 gives
            // -0.0002. It also evens out a southern station's azimuth, which the program may show
            // less 360.
            const double dAz = std::remainder(az - row.FAz, 360.0);
            EXPECT_LT(std::fabs(el - mode.El), kArcsec) << lines[2];
            // The azimuth difference is scaled by the cosine of the elevation, so both limits mean
            // one arc second on the sky.
            EXPECT_LT(std::fabs(dAz) * std::cos(row.FEl * kDegToRad), kArcsec) << lines[2];
        }
    }
}

// Years outside ERFA's leap-second table: the Sun is given, with one warning per file; an
// instant that is no date has no Sun point. The theory gives no such warning.
TEST_F(VarnTrackTest, DubiousYearWarnedOncePerFileAndNoDateHasNoSun)
{
    const std::string warning = std::string(": ") + PreciseSun::kDubiousYearWarning + "\n";
    const std::vector<TRecord> records = {{0, 3.1, 0.9}, {60, 3.2, 0.9}, {120, 3.3, 0.9}};
    const std::string late1 = Write("20990612-1030.CRD", FileText(records));
    const std::string inTable = Write("20050612-1030.CRD", FileText(records));
    const std::string late2 = Write("20990613-1030.CRD", FileText(records));
    // 4e11 s after the start: beyond the year 9999.
    const std::string noDate = Write("20050614-1030.CRD", FileText({{4e11, 3.1, 0.9}}));

    TRun run = Run(
        {"--ephemeris", "precise", "--residuals", "--ini", FIni, late1, inTable, late2, noDate});
    EXPECT_EQ(run.Status, 0);
    // One warning for each file from 2099, however many of its records are concerned, and none for
    // the date inside the table or for the record that has no date at all.
    EXPECT_EQ(run.Err, late1 + warning + late2 + warning);
    const std::vector<std::string> lines = Split(run.Out, '\n');
    // Three files with two opening lines and three rows each, and one with two opening lines and a
    // single row: 18 lines.
    ASSERT_EQ(lines.size(), 3 * 5u + 3u) << run.Out;
    // The three rows of the first file and the first row of the second and of the third. Seven
    // filled fields show that the Sun and the residuals are there in spite of the warning.
    for (std::size_t i : {2u, 3u, 4u, 7u, 12u})
        EXPECT_EQ(Split(lines[i], ',').size(), 7u) << lines[i];
    // 4e11 seconds are about 4.6 million days, over 12000 years. The antenna's columns remain, and
    // the four that depend on the Sun are empty. The text is compared whole, since Split would
    // drop the last empty field.
    EXPECT_EQ(lines[17], Shortest(4e11) + "," + Shortest(3.1 * kRadToDeg) + "," +
                             Shortest(0.9 * kRadToDeg) + ",,,,");

    run = Run({"--ini", FIni, late1});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
}

// ---------------------------------------------------------------------------------------------
// The pointing model and the pictures

struct TTermRow {
    // Sigma is 0 when its column is empty, as it is for a term that was not determined.
    double Value = 0, Sigma = 0;
    std::string Line;
};

// The report's term rows by name, after checking its header.
std::map<std::string, TTermRow> TermRows(const std::string& out)
{
    std::map<std::string, TTermRow> rows;
    const std::vector<std::string> lines = Split(out, '\n');
    EXPECT_FALSE(lines.empty());
    if (lines.empty())
        return rows;
    EXPECT_EQ(lines[0], "term,value_arcsec,sigma_arcsec,note");
    // Stops one line short of the end: the last line is the count of records and not a term.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], ',');
        // Three and not four fields, because an empty note at the end of a line is dropped by
        // Split.
        EXPECT_GE(fields.size(), 3u) << lines[i];
        if (fields.size() < 3)
            continue;
        rows[fields[0]] = {std::stod(fields[1]), fields[2].empty() ? 0 : std::stod(fields[2]),
                           lines[i]};
    }
    return rows;
}

// The same latitude, longitude, height and zone that the tests pass to make-sample. If they
// differed, the fit would see another Sun than the one the samples follow.
constexpr TStation kForty{40, 0, 0, 0};

// Runs through a mount with seven known terms (make-sample's exact geometry, 1" of noise)
// that cover azimuths 60 to 300 and elevations 10 to 70, following the theory's Sun or the
// precise one, fitted together through the command line with the same Sun. The formulas
// agree with the exact geometry to 0.02" for terms of this size.
class ModelTest : public VarnTrackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModelTest, RecoversTheTermsOfRunsMadeThroughAMount)
{
    const std::string ephemeris = GetParam();
    // The terms in arc seconds. They must equal the --terms list given to make-sample below.
    const std::map<std::string, double> truth = {{"IA", 30},  {"IE", -20}, {"CA", 15}, {"NPAE", 10},
                                                 {"AN", -12}, {"AW", 8},   {"TF", 25}};
    // Local times in zone 0. Three runs around midsummer give the wide azimuths and the high Sun,
    // the one in December a low Sun near noon; a single run would not tell the terms apart.
    const std::vector<std::string> starts = {"20240621-0600", "20240621-1100", "20240621-1500",
                                             "20241221-1000"};
    // Gaussian noise has records beyond 4 sigma: --clip 0 keeps them all.
    std::vector<std::string> args = {
        "--ephemeris", ephemeris, "--model", "all",
        "--clip",      "0",       "--ini",   WriteIni("forty.INI", kForty)};
    for (const std::string& start : starts) {
        ASSERT_TRUE(
            MakeSample({"--terms", "IA=30,IE=-20,CA=15,NPAE=10,AN=-12,AW=8,TF=25", "--noise", "1",
                        "--start", start, "--seconds", "7200", "--lat", "40", "--long", "0",
                        "--height", "0", "--zone", "0", "--ephemeris", ephemeris}));
        args.push_back((FDir / (start + ".CRD")).string());
    }
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    // "all" has to fit exactly these seven terms. With the equal count, at() below also shows that
    // none is missing.
    ASSERT_EQ(rows.size(), truth.size()) << run.Out;
    for (const auto& [term, value] : truth) {
        const TTermRow& row = rows.at(term);
        EXPECT_GT(row.Sigma, 0) << row.Line;
        EXPECT_LT(row.Sigma, 0.2) << row.Line;
        // Three standard deviations for the noise and 0.02 arc seconds for the difference between
        // the formulas and the exact geometry. The limit of 0.2 on Sigma keeps this from passing
        // by a fit that is merely uncertain.
        EXPECT_LE(std::fabs(row.Value - value), 3 * row.Sigma + 0.02) << row.Line;
    }
    const std::string last = Split(run.Out, '\n').back();
    // Four runs of 7200 seconds with one record a second give 28800. The rest of the line after
    // the semicolon depends on the noise and is not compared.
    EXPECT_EQ(last.substr(0, last.find(';')), "# records 28800, used 28800, rejected 0, left out 0")
        << last;
}

INSTANTIATE_TEST_SUITE_P(Ephemerides, ModelTest, ::testing::Values("theory", "precise"),
                         [](const auto& info) { return std::string(info.param); });

// A short run at nearly constant elevation cannot tell CA from IA.
TEST_F(VarnTrackTest, ModelOfAShortRunLeavesCaNotDetermined)
{
    ASSERT_TRUE(
        MakeSample({"--terms", "IA=30", "--noise", "1", "--start", "20240621-1130", "--seconds",
                    "600", "--lat", "40", "--long", "0", "--height", "0", "--zone", "0"}));
    const TRun run = Run({"--model", "IA,CA", "--ini", WriteIni("forty.INI", kForty),
                          (FDir / "20240621-1130.CRD").string()});
    EXPECT_EQ(run.Status, 0);
    const std::map<std::string, TTermRow> rows = TermRows(run.Out);
    ASSERT_EQ(rows.count("IA"), 1u) << run.Out;
    ASSERT_EQ(rows.count("CA"), 1u) << run.Out;
    // The true value is 30. IA has to come out right although CA was asked for as well, so the
    // program must drop CA from the fit and not share the offset between them.
    EXPECT_LE(std::fabs(rows.at("IA").Value - 30), 3 * rows.at("IA").Sigma + 0.02)
        << rows.at("IA").Line;
    // An undetermined term keeps its row, with value 0, no sigma and a note that names the term it
    // cannot be told from.
    EXPECT_EQ(rows.at("CA").Line, "CA,0,,not determined: confused with IA");
}

// No record with a Sun point: an error, not a fit of nothing.
TEST_F(VarnTrackTest, ModelWithoutAnyUsableRecordIsAnError)
{
    // The name gives no start time, so all three records lack a Sun point and are counted as left
    // out. Standard output stays empty, without even the report's column names.
    const std::string path = Write("track.CRD", FileText(kRecords));
    const TRun run = Run({"--model", "IA", "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, path + ": " + kNoStartTime1 + "\n" + path + ": " + kNoSun2 +
                           "\nvarn-track: no record to fit the model to: records 3, left out 3 "
                           "(no Sun point, or the Sun at 85 degrees or higher)\n");
}

// A PNG's width and height from its header; 0 for a file that is not a PNG.
std::array<uint32_t, 2> PngSize(const std::string& bytes)
{
    // A PNG begins with an 8-byte signature, then the first block: its length at byte 8, the name
    // IHDR at 12, the width at 16 and the height at 20. Both numbers need the first 24 bytes, so a
    // shorter file is refused before they are read.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // Four bytes with the highest first: 00 00 04 B0 is 1200. The cast to uint8_t matters because
    // char may be signed, and a byte above 127 would then fill the upper bits with ones.
    const auto word = [&](std::size_t at) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(VarnTrackTest, PlotToOnePictureReplacesTheFile)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    // A file that is no PNG already stands under the picture's name, so the size checked below can
    // come only from a picture that replaced it.
    const std::string picture = Write("run.png", "not a picture");
    const TRun run = Run({"--summary", "--plot", picture, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    // The column names and one line: the picture is drawn in addition to the summary and leaves
    // standard output as it would be.
    EXPECT_EQ(Split(run.Out, '\n').size(), 2u) << run.Out;
    EXPECT_EQ(PngSize(ReadAll(picture)), (std::array<uint32_t, 2>{1200, 900}));
}

TEST_F(VarnTrackTest, PlotToADirectoryMadeForIt)
{
    const std::string first = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string second = Write("20050613-1030.CRD", FileText(kRecords));
    // Neither "pictures" nor "run" exists, so the program has to make both levels.
    const fs::path directory = FDir / "pictures" / "run";
    const TRun run =
        Run({"--model", "IA,IE", "--plot", directory.string(), "--ini", FIni, first, second});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    // With --model the report of the terms takes the place of the rows.
    EXPECT_EQ(TermRows(run.Out).size(), 2u) << run.Out;
    for (const char* name : {"20050612-1030.png", "20050613-1030.png", "model.png"})
        EXPECT_EQ(PngSize(ReadAll(directory / name)), (std::array<uint32_t, 2>{1200, 900})) << name;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory))
        ++files;
    // One picture per file and one for the model. The count would also show a temporary file left
    // behind.
    EXPECT_EQ(files, 3u);
}

// A picture that cannot be written is an error; the rows are printed all the same.
TEST_F(VarnTrackTest, PictureWriteFailureExitsWith1)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    const std::string blocker = Write("blocker", "a file, not a directory");
    // The directory of a single picture is not made for it, unlike the directory named by --plot
    // itself, so the write must fail.
    const std::string unwritable = (FDir / "missing" / "run.png").string();
    TRun run = Run({"--plot", unwritable, "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Split(run.Out, '\n').size(), 5u) << run.Out;
    // rfind with position 0 tests for the beginning of the text. The system's reason follows and
    // is left open.
    EXPECT_EQ(run.Err.rfind("varn-track: " + unwritable + ": ", 0), 0u) << run.Err;
    EXPECT_FALSE(fs::exists(unwritable));

    // A directory cannot be made below a regular file. This fails before any file is loaded, so
    // here, unlike above, no rows are printed.
    run = Run({"--plot", blocker + "/pictures", "--ini", FIni, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("varn-track: " + blocker + "/pictures: cannot create the directory", 0),
              0u)
        << run.Err;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files that are no regular files, files that others write, and memory that runs out

namespace {

TEST_F(VarnTrackTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // A FIFO without a writer: opening it for reading in the usual way would block, and Run would
    // then wait for the child without end. The names carry dates so that the paths look like
    // ordinary recordings.
    const std::string fifo = Missing("20050612-1030.CRD");
    SpecialFiles::MakeFifo(fifo);
    const std::string written = Missing("20050612-1100.CRD");
    // Holds the writing end of the second FIFO for the whole loop. There an open succeeds at once,
    // and it is the reading that could wait.
    const SpecialFiles::TFifoWithWriter writer(written);
    std::vector<std::string> paths = {fifo, written};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        paths.push_back(device);
    for (const std::string& path : paths) {
        const TRun run = Run({"--ini", FIni, path});
        EXPECT_EQ(run.Status, 1) << path;
        // Looks for the two lines inside the text, because a device's path has no start time and
        // brings further messages with it.
        EXPECT_NE(run.Err.find(path + ": Ошибка!\n" + path + ": File access denied.\n"),
                  std::string::npos)
            << run.Err;
    }
}

TEST_F(VarnTrackTest, SettingsThatAreNoRegularFileAreNoSettings)
{
    const std::string fifo = Missing("fifo.INI");
    SpecialFiles::MakeFifo(fifo);
    std::vector<std::string> settings = {fifo};
    for (const std::string& device : SpecialFiles::EndlessDevices())
        settings.push_back(device);
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    // The recording itself is good, so each run must finish and print the antenna's track with the
    // messages of missing settings, just as for an INI file that does not exist.
    for (const std::string& ini : settings) {
        const TRun run = Run({"--ini", ini, path});
        EXPECT_EQ(run.Status, 0) << ini;  // the antenna track alone
        EXPECT_EQ(run.Err, path + ": Ошибка загрузки INI-файла\n" + path +
                               ": Расчет координат Солнца невозможен\n")
            << ini;
    }
}

TEST_F(VarnTrackTest, AFileThatAWriterHoldsOpenIsASharingViolation)
{
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));
    // O_CLOEXEC keeps the descriptor from passing to the child, so the one writer is this process,
    // as with a separate recorder. The file is held open until the run has ended.
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // the station's recorder
    ASSERT_GE(writer, 0);
    const TRun run = Run({"--ini", FIni, path});
    ::close(writer);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30"));  // no rows
    // 32 is the Windows code for a sharing violation, which the program reports in this form on a
    // system that has no such error of its own.
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": I/O error 32.\n");
}

// A file's printer that runs out of memory at a chosen step of the load.
struct TStarvedPrinter : VarnTrack::TFilePrinter, VarnTrack::TTrackEvents {
    explicit TStarvedPrinter(int failAt) : FailAt(failAt) {}
    int FailAt;  // 0 at the start, 1 at the first point
    std::vector<std::string> Messages;
    // Atomic because the points arrive through chunk printers, which the pool may run on several
    // threads.
    std::atomic<int> Points = 0;

    struct TChunk : VarnTrack::TChunkPrinter {
        explicit TChunk(TStarvedPrinter& file) : File(file) {}
        TStarvedPrinter& File;
        void Point(const CoordFile::TTrackPoint&) override
        {
            // Thrown before the count is raised, so Points stays 0 when the first point fails.
            if (File.FailAt == 1)
                throw std::bad_alloc();
            ++File.Points;
        }
    };

    // The printer receives its own events, so Start and Message of this same object are called.
    VarnTrack::TTrackEvents& Events() override { return *this; }
    std::unique_ptr<VarnTrack::TChunkPrinter> Chunk(VarnTrack::TOutput&,
                                                    VarnTrack::TMessageWriter&) override
    {
        // Each chunk gets a printer of its own that refers back to this one, which therefore has
        // to outlive the chunks.
        return std::make_unique<TChunk>(*this);
    }
    // With FailAt 0 memory ends before any point has been read, the earliest step this test can
    // reach.
    void Start(TDateTime) override
    {
        if (FailAt == 0)
            throw std::bad_alloc();
    }
    void Message(const std::string& text) override { Messages.push_back(text); }
    // Points are counted in TChunk, so nothing is done with one that comes this way.
    void Point(const CoordFile::TTrackPoint&) override {}
};

// One file loaded on the pool into `printer`.
struct TOneFileJob : VarnTrack::TJobs {
    TOneFileJob(const std::string& path, const std::string& ini, VarnTrack::TFilePrinter& printer)
        : Printer(printer)
    {
        // The station's values are needed for the call but not afterwards; the job keeps the
        // file's start alone.
        double latitude = 0, longitude = 0, height = 0;
        int32_t zone = 0;
        FileStart = VarnTrack::ReadFileStart(path, ini, latitude, longitude, height, zone);
    }
    VarnTrack::TFilePrinter& Printer;
    VarnTrack::TFileStart FileStart;
    // Starts as true, so that the false the test expects proves that LoadFile was called and
    // reported the failure.
    bool Loaded = true;
    std::size_t Count() const override { return 1; }
    bool Prepare(std::size_t) override { return false; }
    void Start(std::size_t) override {}
    void Run(std::size_t, VarnTrack::TJob& job) override
    {
        Loaded = VarnTrack::LoadFile(FileStart, {}, job, Printer);
    }
};

TEST_F(VarnTrackTest, MemoryThatRunsOutEndsTheLoadWithOutOfMemory)
{
    const std::string path = Write("20050612-1030.CRD", FileText(kRecords));
    // The two steps must end alike: the exception does not leave RunJobs but becomes a false
    // result and two messages.
    for (const int failAt : {0, 1}) {
        TStarvedPrinter printer(failAt);
        TOneFileJob job(path, FIni, printer);
        std::FILE* null = std::fopen("/dev/null", "w");
        ASSERT_NE(null, nullptr);
        {
            // The inner block destroys both outputs before the stream they were given is closed.
            VarnTrack::TOutput out(null), errors(null);
            VarnTrack::RunJobs(job, 2, out, errors);
        }
        std::fclose(null);
        EXPECT_FALSE(job.Loaded);
        EXPECT_EQ(printer.Messages, (std::vector<std::string>{"Ошибка!", "Out of memory."}))
            << "failing at " << failAt;
        EXPECT_EQ(printer.Points, 0);
    }
}

// -j: files side by side and a large file in chunks

// Records enough for several of varn-track's chunks of 4 x 1024 records and a part of one.
std::vector<TRecord> LongRun(std::size_t count)
{
    std::vector<TRecord> records;
    // Half a second apart, with an azimuth that starts over after 977 records and a slowly rising
    // elevation. 977 does not divide the chunk's 4096, so chunks swapped or shifted against each
    // other would not give the same rows.
    for (std::size_t i = 0; i < count; ++i)
        records.push_back({0.5 * double(i), 2.0 + 1e-4 * double(i % 977), 0.6 + 1e-5 * double(i)});
    return records;
}

// The rows that the window program's own loader reads from `path`: the Sun in the same blocks.
std::string LoaderRows(const std::string& path, const TStation& station, TDateTime start)
{
    // ReadTrack is given the zone but no station, so the station goes through the globals, as in
    // ChartSun.
    SunPos::StationLat = station.Lat;
    SunPos::StationLong = station.Long;
    SunPos::StationHeight = station.Height;
    std::string rows;
    try {
        // The points' angles are printed as they come, without the conversion that Row makes from
        // a record. A failing record ends the reading with an exception, and the rows gathered up
        // to then are the result wanted.
        CoordFile::ReadTrack(path, start, station.Zone, [&](const CoordFile::TTrackPoint& p) {
            rows += Shortest(p.Seconds) + "," + Shortest(p.AntennaAz) + "," +
                    Shortest(p.AntennaEl) + "," + Shortest(p.SunAz) + "," + Shortest(p.SunEl) +
                    "\n";
        });
    } catch (const std::exception&) {
    }
    return rows;
}

class JobsTest : public VarnTrackTest {
protected:
    // The same output for every number of threads, streams apart and together; returns it.
    TRun SameForAnyJobs(const std::vector<std::string>& args)
    {
        std::vector<std::string> single = args;
        // One thread does the files in sequence and so serves as the reference. The option goes
        // first, so that a "--" or a file name in `args` cannot swallow it.
        single.insert(single.begin(), {"-j", "1"});
        const TRun one = Run(single);
        const TRun together = Run(single, {}, {}, true);
        // Few threads and many, even and odd, so that the work is divided in different ways. Both
        // the separate streams and the shared one are compared, as an early message would not show
        // in separate files.
        for (const char* jobs : {"2", "3", "8", "15"}) {
            std::vector<std::string> many = args;
            many.insert(many.begin(), {"--jobs", jobs});
            const TRun run = Run(many);
            EXPECT_EQ(run.Out, one.Out) << "-j " << jobs;
            EXPECT_EQ(run.Err, one.Err) << "-j " << jobs;
            EXPECT_EQ(run.Status, one.Status) << "-j " << jobs;
            EXPECT_EQ(Run(many, {}, {}, true).Out, together.Out) << "-j " << jobs;
        }
        // Without the option the program picks the number of threads itself, and that must not
        // show either.
        const TRun byDefault = Run(args);
        EXPECT_EQ(byDefault.Out, one.Out);
        EXPECT_EQ(byDefault.Err, one.Err);
        return one;
    }
};

// A large file that fails: the rows before the failing record, then the messages, as the
// window program's loader hands them over.
struct TFailingCase {
    const char* What;
    // Counted from 0, so it is also the number of good records before the failure.
    std::size_t At;      // the failing record
    const char* Record;  // written there
};

void PrintTo(const TFailingCase& c, std::ostream* out)
{
    *out << c.What;
}

class FailingLargeFileTest : public JobsTest, public ::testing::WithParamInterface<TFailingCase> {};

TEST_P(FailingLargeFileTest, RowsUpToTheFailureThenTheMessages)
{
    const TFailingCase& c = GetParam();
    // 13788 records: three full chunks and 1500 records of a fourth.
    std::string text = FileText(LongRun(3 * 4096 + 1500));
    // Steps over c.At line ends, 2 being the length of CR LF, and so stands at the start of that
    // line. The bad record is inserted there and the rest of the file moves down behind it.
    std::size_t at = 0;
    for (std::size_t line = 0; line < c.At; ++line)
        at = text.find("\r\n", at) + 2;
    text.insert(at, c.Record);
    const std::string path = Write("20050612-1030.CRD", text);
    const TRun run = SameForAnyJobs({"--ini", FIni, path});

    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    std::string error;
    try {
        SunPos::StationLat = kMoscow.Lat;
        // Read once with a callback that does nothing, to get the loader's own error text.
        CoordFile::ReadTrack(path, start, kMoscow.Zone, [](const CoordFile::TTrackPoint&) {});
    } catch (const std::exception& e) {
        error = e.what();
    }
    ASSERT_FALSE(error.empty());
    const std::string rows = LoaderRows(path, kMoscow, start);
    // Confirms that the loader too stopped exactly at the inserted record, before its rows are
    // used as the expected ones.
    ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), std::ptrdiff_t(c.At));
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + rows);
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": " + error + ".\n");
    EXPECT_EQ(run.Status, 1);
}

// Record 12988 lies past 3 x 4096 = 12288, so three good chunks come before it. 1e307 is still a
// valid double, but in degrees it would be 5.7e308, above the largest of about 1.8e308, so reading
// succeeds and the conversion fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingLargeFileTest,
    ::testing::Values(
        // Read in the fourth chunk.
        TFailingCase{"bad number in a late chunk", 3 * 4096 + 700, "1 0 3,5 0.9\r\n"},
        // Found while the first chunk is worked out: the chunks read after it are dropped.
        TFailingCase{"azimuth beyond the double range early", 1000, "1 0 1e307 0.9\r\n"}));

TEST_F(JobsTest, ManyFilesComeOutInTheirOrderWithTheirMessages)
{
    const std::vector<TRecord> records = LongRun(12000);
    std::vector<std::string> args{"--ini", FIni};
    std::string expectedErr;
    // The remainder of the day by 6 picks the kind of file, so each failing kind occurs four times
    // and stands among good files. The good ones have 500 records per day of the month, from 2000
    // on day 4 to 11500 on day 23: less than one chunk and up to three.
    for (int day = 1; day <= 24; ++day) {
        const std::string name =
            "200506" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-1030";
        std::string path;
        std::vector<std::string> messages;
        switch (day % 6) {
        case 0:
            path = Missing(name + ".CRD");
            messages = {"Ошибка!", "File not found."};
            break;
        case 1:
            path = Write(name + ".CRD", "0 0 3.1 0.9\r\n60 0 3,2 0.9\r\n");
            messages = {"Ошибка!", "Invalid numeric input."};
            break;
        case 2:
            // A name without a date, which gives two messages but is not a failure.
            path = Write("run" + std::to_string(day) + ".CRD", FileText(kRecords));
            messages = {kNoStartTime1, kNoSun2};
            break;
        case 3:
            path = Write(name + ".CRD", "");
            messages = {"Ошибка!"};
            break;
        default:
            path =
                Write(name + ".CRD",
                      FileText(std::vector<TRecord>(records.begin(), records.begin() + 500 * day)));
        }
        args.push_back(path);
        for (const std::string& message : messages)
            expectedErr += path + ": " + message + "\n";
    }
    const TRun run = SameForAnyJobs(args);
    EXPECT_EQ(run.Status, 1);
    // Each file's messages together, in the order of the arguments; its section in that order.
    EXPECT_EQ(run.Err, expectedErr);
    // Each search begins behind the section found before, so a section that came too early is not
    // found and the order is proved. The first two arguments are --ini and its file, hence the
    // start at 2.
    std::size_t sectionAt = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::size_t section = run.Out.find("# " + args[i] + " start=", sectionAt);
        ASSERT_NE(section, std::string::npos) << args[i];
        sectionAt = section + 1;
    }

    std::vector<std::string> summary = args;
    summary.insert(summary.begin(), "--summary");
    const TRun rows = SameForAnyJobs(summary);
    // The column names and a line for each of the 24 files, the failing ones included.
    EXPECT_EQ(std::count(rows.Out.begin(), rows.Out.end(), '\n'), 25);
    EXPECT_EQ(rows.Status, 1);
}

// The precise Sun's warning stands at the file's first doubtful record, in a late chunk, once.
TEST_F(JobsTest, PreciseSunWarnsOnceInItsPlaceForAnyJobs)
{
    // The change of year comes at record 5000, inside the second chunk, which runs from 4096 to
    // 8191. Later chunks hold doubtful records as well, and with several threads one of them may
    // be worked out first.
    std::vector<TRecord> records = LongRun(3 * 4096 + 1500);
    // Some 32 years on from the fifth thousand: a year beyond ERFA's leap-second table.
    for (std::size_t i = 5000; i < records.size(); ++i)
        records[i].Seconds += 1e9;
    const std::string late = Write("20050612-1030.CRD", FileText(records));
    // The second file has no doubtful date and must stay without a warning.
    const std::string inTable = Write("20050613-1030.CRD", FileText(LongRun(9000)));
    const TRun run =
        SameForAnyJobs({"--ephemeris", "precise", "--residuals", "--ini", FIni, late, inTable});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, late + ": " + PreciseSun::kDubiousYearWarning + "\n");
    // Standard output up to the warning, then the rest: the rows before the doubtful record.
    const TRun together =
        Run({"-j", "1", "--ephemeris", "precise", "--residuals", "--ini", FIni, late, inTable}, {},
            {}, true);
    const std::size_t warning = together.Out.find(PreciseSun::kDubiousYearWarning);
    ASSERT_NE(warning, std::string::npos);
    const std::string before = together.Out.substr(0, warning);
    // The section line, the column names and records 0 to 4999. The path in front of the warning
    // adds no line end, so it does not change the count.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 2 + 5000);
}

// Each choice of the Sun, the rows and the model come out the same for any number of threads.
TEST_F(JobsTest, SunChoicesAndTheModelAreTheSameForAnyJobs)
{
    std::vector<std::string> files;
    // Odd days have 9500 records, which take three chunks, and even days 700, which fit in one, so
    // that small files finish while large ones are still at work.
    for (int day = 1; day <= 6; ++day)
        files.push_back(Write("2005061" + std::to_string(day) + "-1030.CRD",
                              FileText(LongRun(day % 2 == 1 ? 9500 : 700))));
    // The theory and the precise Sun, with and without refraction, in all three kinds of output:
    // rows, summary and model.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--refraction", "radio"},
          {"--refraction", "optical", "--ephemeris", "precise", "--summary"},
          {"--model", "all"},
          {"--model", "IA,IE", "--ephemeris", "precise", "--refraction", "radio"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--ini", FIni});
        args.insert(args.end(), files.begin(), files.end());
        const TRun run = SameForAnyJobs(args);
        EXPECT_EQ(run.Status, 0) << options[0] << " " << options[1];
        EXPECT_EQ(run.Err, "");
        // Runs that all printed nothing would agree with each other too, so the text is checked
        // for not being empty.
        EXPECT_FALSE(run.Out.empty());
    }
}

// The pictures of a run on one thread and on eight are the same files.
TEST_F(JobsTest, PicturesAreTheSameForAnyJobs)
{
    std::vector<std::string> files;
    for (int day = 1; day <= 4; ++day)
        files.push_back(
            Write("2005061" + std::to_string(day) + "-1030.CRD", FileText(LongRun(5000 * day))));
    // First the files' own pictures, then the same with a model, which adds one more.
    for (const bool model : {false, true}) {
        std::map<std::string, std::string> pictures[2];
        for (int i = 0; i < 2; ++i) {
            // A directory for each combination, so no run can find a picture of another.
            const fs::path directory =
                FDir / ("pictures" + std::to_string(model) + std::to_string(i));
            std::vector<std::string> args{
                "-j", i == 0 ? "1" : "8", "--plot", directory.string(), "--ini", FIni};
            if (model)
                args.insert(args.end(), {"--model", "IA,IE"});
            args.insert(args.end(), files.begin(), files.end());
            const TRun run = Run(args);
            EXPECT_EQ(run.Status, 0) << run.Err;
            for (const auto& entry : fs::directory_iterator(directory))
                pictures[i][entry.path().filename().string()] = ReadAll(entry.path());
        }
        // One for each of the four files, and model.png when the model is fitted.
        EXPECT_EQ(pictures[0].size(), model ? 5u : 4u);
        for (const auto& [name, bytes] : pictures[0]) {
            EXPECT_FALSE(bytes.empty()) << name;
            // A picture missing from the second run is created here as an empty string by the map
            // and so differs from the bytes just checked. EXPECT_TRUE avoids printing whole
            // pictures.
            EXPECT_TRUE(bytes == pictures[1][name]) << name;
        }
    }
}

}  // namespace
