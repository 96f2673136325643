// varn-track end to end: the built executable run on small coordinate files, its standard
// output, standard error and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/SunPos.h"
#include "panel/CoordFile.h"
#include "platform/DateTime.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;

const char* const kHeader = "t,antenna_az,antenna_el,sun_az,sun_el\n";
const char* const kSummaryHeader = "file,records,start,el_mean,el_rms,az_mean,az_rms,max_sep\n";
const char* const kUsageLine = "Usage: varn-track [--ini FILE] [--summary] [-j N] FILE...\n";
const char* const kNoStartTime1 = "Ошибка определения времени начала сопровождения!";
const char* const kNoSettings1 = "Ошибка загрузки INI-файла";
const char* const kNoSun2 = "Расчет координат Солнца невозможен";

struct TStation {
    double Lat, Long, Height;
    int Zone;
};
constexpr TStation kMoscow{55.75, 37.62, 150, 5};  // zone 5: not the default 3
constexpr TStation kCapeTown{-33.92, 18.42, 10, 2};

std::string Shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TDateTime LocalTime(int year, int month, int day, int hour, int minute)
{
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// The Sun in degrees as the chart plots it, for a record `seconds` after a local start.
void ChartSun(const TStation& station, TDateTime start, double seconds, double& az, double& el)
{
    SunPos::StationLat = station.Lat;
    SunPos::StationLong = station.Long;
    SunPos::StationHeight = station.Height;
    double azimuth, elevation;
    SunPos::SunAzEl(start + seconds / 86400.0 - station.Zone / 24.0, azimuth, elevation);
    az = azimuth * kRadToDeg;
    if (station.Lat < 0 && az > 180)
        az -= 360;
    el = elevation * kRadToDeg;
}

struct TRecord {
    double Seconds, Azimuth, Elevation;  // radians, as the file holds them
};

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
    double az = r.Azimuth * kRadToDeg;
    if (station.Lat < 0 && az > 180)
        az -= 360;
    std::string row =
        Shortest(r.Seconds) + "," + Shortest(az) + "," + Shortest(r.Elevation * kRadToDeg);
    if (start == 0)
        return row + ",,\n";
    double sunAz, sunEl;
    ChartSun(station, start, r.Seconds, sunAz, sunEl);
    return row + "," + Shortest(sunAz) + "," + Shortest(sunEl) + "\n";
}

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
    int Status = -1;
    std::string Out, Err;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VarnTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = {SunPos::StationLat, SunPos::StationLong, SunPos::StationHeight};
        const char* binaryDir = std::getenv("VARN_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr) << "VARN_BINARY_DIR is not set";
        FProgram = (fs::path(binaryDir) / "tools" / "varn-track").string();
        ASSERT_TRUE(fs::exists(FProgram)) << FProgram;
        std::string pattern = (fs::temp_directory_path() / "varn-track-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        fs::create_directory(FDir / "run");
        FIni = WriteIni("VARNL.INI", kMoscow);
    }
    void TearDown() override
    {
        SunPos::StationLat = FSaved[0];
        SunPos::StationLong = FSaved[1];
        SunPos::StationHeight = FSaved[2];
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (FDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string WriteIni(const std::string& name, const TStation& s)
    {
        return Write(name, "[Станция]\r\nStLat=" + Shortest(s.Lat) + "\r\nStLong=" +
                               Shortest(s.Long) + "\r\nStHeight=" + Shortest(s.Height) +
                               "\r\nZone=" + std::to_string(s.Zone) + "\r\n");
    }
    std::string Missing(const std::string& name) const { return (FDir / name).string(); }

    // Runs `program` (varn-track by default) with `args` in the directory `cwd` (the test's own
    // when empty).
    TRun Run(const std::vector<std::string>& args, std::string program = {},
             const std::string& cwd = {}, bool together = false)
    {
        if (program.empty())
            program = FProgram;
        const std::string outPath = (FDir / "run" / "stdout").string();
        const std::string errPath = (FDir / "run" / "stderr").string();
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), kCreate, 0600);
        if (together)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), kCreate, 0600);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        pid_t pid = 0;
        const int error =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        TRun run;
        EXPECT_EQ(error, 0) << "cannot start " << program;
        if (error != 0)
            return run;
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "varn-track did not exit normally";
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(outPath);
        run.Err = ReadAll(errPath);
        return run;
    }

    static std::string Section(const std::string& path, const std::string& start)
    {
        return "# " + path + " start=" + start + "\n" + kHeader;
    }

    fs::path FDir;
    std::string FProgram, FIni;
    std::array<double, 3> FSaved{};
};

// Records that cross 180 degrees of azimuth: 3pi/2 is 270 for a northern station, -90 for a
// southern one.
const std::vector<TRecord> kRecords = {
    {0, 3.1, 0.9}, {3600, 3 * std::numbers::pi / 2, 0.8}, {5400.5, std::numbers::pi / 2, 0.25}};

// ---------------------------------------------------------------------------------------------
// The tracks

struct TNameCase {
    const char* Name;
};

class NameFormTest : public VarnTrackTest, public ::testing::WithParamInterface<TNameCase> {};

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
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NEAR(std::stod(Split(lines[3], ',')[1]), 270.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Names, NameFormTest,
                         ::testing::Values(TNameCase{"20050612-1030.CRD"},
                                           TNameCase{"12.6.2005-10.30.CRD"},
                                           TNameCase{"20050612_1030-x.CRD"}));

TEST_F(VarnTrackTest, SouthernStationPlotsAzimuthsAbove180Minus360)
{
    // Around noon at Cape Town the Sun passes north: its azimuth goes from about 10 to 350.
    const std::string ini = WriteIni("south.INI", kCapeTown);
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
    EXPECT_GT(std::stod(last[3]), -90.0);
}

TEST_F(VarnTrackTest, BadNumberMidFileKeepsTheRowsBeforeIt)
{
    const std::string path =
        Write("20050612-1030.CRD", "0 0 3.1 0.9\r\n60 0 3,2 0.9\r\n120 0 3.3 0.9\r\n");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") +
                           Row({0, 3.1, 0.9}, kMoscow, LocalTime(2005, 6, 12, 10, 30)));
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": Invalid numeric input.\n");
    EXPECT_EQ(run.Status, 1);
}

TEST_F(VarnTrackTest, EmptyFileDoesNotLoad)
{
    const std::string path = Write("20050612-1030.CRD", "");
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30"));
    EXPECT_EQ(run.Err, path + ": Ошибка!\n");
    EXPECT_EQ(run.Status, 1);
}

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
    bool SettingsExist;
    const char* Start;
    std::vector<std::string> Messages;
};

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
    for (const TRecord& r : kRecords)
        expected += Row(r, kMoscow, 0);
    EXPECT_EQ(run.Out, expected);
    std::string messages;
    for (const std::string& line : c.Messages)
        messages += path + ": " + line + "\n";
    EXPECT_EQ(run.Err, messages);
    EXPECT_EQ(run.Status, 0);
}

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
    fs::copy_file(FProgram, program);
    const fs::path cwd = FDir / "cwd";
    fs::create_directory(cwd);
    fs::copy_file(FIni, cwd / "VARNL.INI");
    const std::string path = Write("20050612-1030.CRD", FileText({kRecords[0]}));

    TRun run = Run({path}, program, cwd.string());
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, path + ": " + kNoSettings1 + "\n" + path + ": " + kNoSun2 + "\n");
    EXPECT_EQ(run.Status, 0);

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
    const std::string shown = (FDir / "Солнце.CRD").string();
    const TRun run = Run({"--ini", FIni, path});
    EXPECT_EQ(run.Out, Section(shown, "none") + Row(kRecords[0], kMoscow, 0));
    EXPECT_EQ(run.Err, shown + ": " + kNoStartTime1 + "\n" + shown + ": " + kNoSun2 + "\n");
}

// ---------------------------------------------------------------------------------------------
// The command line

struct TUsageCase {
    std::vector<std::string> Args;
    const char* Says;
};

void PrintTo(const TUsageCase& c, std::ostream* out)
{
    for (const std::string& arg : c.Args)
        *out << '[' << arg << ']';
}

class UsageErrorTest : public VarnTrackTest, public ::testing::WithParamInterface<TUsageCase> {};

// One line that names what is wrong, then the usage text as --help prints it.
TEST_P(UsageErrorTest, ExitsWith2AndTheUsageOnStandardError)
{
    const std::string usage = Run({"--help"}).Out;
    ASSERT_EQ(usage.substr(0, std::string(kUsageLine).size()), kUsageLine);
    const TRun run = Run(GetParam().Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, std::string("varn-track: ") + GetParam().Says + "\n" + usage);
}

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
        TUsageCase{{"--\xEE\xEF", "a.CRD"}, "unknown option '--оп'"}));

// -h and --help alike end the reading wherever they stand: what follows is not checked.
struct THelpCase {
    std::vector<std::string> Args;
};

class HelpTest : public VarnTrackTest, public ::testing::WithParamInterface<THelpCase> {};

TEST_P(HelpTest, PrintsTheUsageOnStandardOutput)
{
    const TRun run = Run(GetParam().Args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.substr(0, std::string(kUsageLine).size()), kUsageLine);
    for (const char* option :
         {"--ini FILE", "--summary", "-j, --jobs N", "-h, --help", "--version", "--ini=FILE"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTest,
                         ::testing::Values(THelpCase{{"--help"}}, THelpCase{{"-h"}},
                                           THelpCase{{"--summary", "--help", "--bogus"}},
                                           THelpCase{{"a.CRD", "-h", "--ini"}}));

TEST_F(VarnTrackTest, VersionIsTheProjectsOwn)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--summary", "--version", "--bogus"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, std::string("varn-track ") + VARN_VERSION + "\n");
        EXPECT_EQ(run.Err, "");
    }
}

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
    const TRun separate = Run({"--ini", ini, path});
    EXPECT_EQ(separate.Out, joined.Out);
}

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
    const auto vector = [](double az, double el) {
        return std::array<double, 3>{std::cos(el * kDegToRad) * std::cos(az * kDegToRad),
                                     std::cos(el * kDegToRad) * std::sin(az * kDegToRad),
                                     std::sin(el * kDegToRad)};
    };
    const auto a = vector(az1, el1), b = vector(az2, el2);
    const std::array<double, 3> cross = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::hypot(cross[0], cross[1], cross[2]), dot) * kRadToDeg;
}

TEST_F(VarnTrackTest, SummaryOfATrackOffsetFromTheSunByKnownAmounts)
{
    // Around the Sun's lower culmination at Moscow (21:30 UT, 02:30 in zone 5) its azimuth
    // passes 360 to 0. The antenna runs 0.1 and 0.3 degrees above the Sun in turn, and 0.2
    // and -0.4 degrees along the sky beside it (the azimuth offset divided by cos of the
    // Sun's elevation); its azimuths are written as the mount gives them, 0 to 2pi.
    const TDateTime start = LocalTime(2005, 6, 12, 2, 0);
    const double elOffsets[2] = {0.1, 0.3}, skyAzOffsets[2] = {0.2, -0.4};
    std::vector<TRecord> records;
    double maxSeparation = 0;
    bool crossesNorth = false;
    for (int i = 0; i < 60; ++i) {
        const double t = 60.0 * i;
        double sunAz, sunEl;
        ChartSun(kMoscow, start, t, sunAz, sunEl);
        const double az = sunAz + skyAzOffsets[i % 2] / std::cos(sunEl * kDegToRad);
        const double el = sunEl + elOffsets[i % 2];
        const double written = std::fmod(az + 360.0, 360.0);
        crossesNorth |= std::fabs(written - sunAz) > 180;
        records.push_back({t, written * kDegToRad, el * kDegToRad});
        maxSeparation = std::max(maxSeparation, Separation(az, el, sunAz, sunEl));
    }
    ASSERT_TRUE(crossesNorth) << "the fixture must wrap an azimuth difference";

    const std::string path = Write("20050612-0200.CRD", FileText(records));
    const std::string commaPath = Write("20050612-0200,copy.CRD", FileText(records));
    const std::string noStart = Write("track.CRD", FileText(kRecords));
    const TRun run = Run({"--summary", "--ini", FIni, path, commaPath, noStart});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, noStart + ": " + kNoStartTime1 + "\n" + noStart + ": " + kNoSun2 + "\n");

    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0] + "\n", kSummaryHeader);
    const std::vector<std::string> fields = Split(lines[1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    EXPECT_EQ(fields[0], path);
    EXPECT_EQ(fields[1], "60");
    EXPECT_EQ(fields[2], "2005-06-12 02:00");
    EXPECT_NEAR(std::stod(fields[3]), 0.2, 1e-9);              // el_mean
    EXPECT_NEAR(std::stod(fields[4]), std::sqrt(0.05), 1e-9);  // el_rms
    EXPECT_NEAR(std::stod(fields[5]), -0.1, 1e-9);             // az_mean
    EXPECT_NEAR(std::stod(fields[6]), std::sqrt(0.1), 1e-9);   // az_rms
    EXPECT_NEAR(std::stod(fields[7]), maxSeparation, 1e-9);    // max_sep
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
        bool Opposite;
    };
    const TDateTime start = LocalTime(2005, 6, 12, 10, 30);
    const auto write = [&](const std::string& name, const std::vector<TOffset>& offsets,
                           double& maxSeparation) {
        std::vector<TRecord> records;
        maxSeparation = 0;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double t = 600.0 * double(i);
            double sunAz, sunEl;
            ChartSun(kMoscow, start, t, sunAz, sunEl);
            const double az = sunAz + offsets[i].Az;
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
    EXPECT_NEAR(std::stod(Split(lines[1], ',').at(7)), farMax, 1e-9);
    EXPECT_GT(farMax, 100.0);
    EXPECT_NEAR(std::stod(Split(lines[2], ',').at(7)), 180.0, 1e-9);
    EXPECT_NEAR(oppositeMax, 180.0, 1e-9);
}

TEST_F(VarnTrackTest, SummaryOfFilesThatDoNotLoad)
{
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
    EXPECT_EQ(lines[2], empty + ",0,2005-06-13 10:30,,,,,");
}

// ---------------------------------------------------------------------------------------------
// -j: files side by side and a large file in chunks

// Records enough for several of varn-track's chunks of 4 x 1024 records and a part of one.
std::vector<TRecord> LongRun(std::size_t count)
{
    std::vector<TRecord> records;
    for (std::size_t i = 0; i < count; ++i)
        records.push_back({0.5 * double(i), 2.0 + 1e-4 * double(i % 977), 0.6 + 1e-5 * double(i)});
    return records;
}

// The rows that the window program's own loader reads from `path`: the Sun in the same blocks.
std::string LoaderRows(const std::string& path, const TStation& station, TDateTime start)
{
    SunPos::StationLat = station.Lat;
    SunPos::StationLong = station.Long;
    SunPos::StationHeight = station.Height;
    std::string rows;
    try {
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
        single.insert(single.begin(), {"-j", "1"});
        const TRun one = Run(single);
        const TRun together = Run(single, {}, {}, true);
        for (const char* jobs : {"2", "3", "8", "15"}) {
            std::vector<std::string> many = args;
            many.insert(many.begin(), {"--jobs", jobs});
            const TRun run = Run(many);
            EXPECT_EQ(run.Out, one.Out) << "-j " << jobs;
            EXPECT_EQ(run.Err, one.Err) << "-j " << jobs;
            EXPECT_EQ(run.Status, one.Status) << "-j " << jobs;
            EXPECT_EQ(Run(many, {}, {}, true).Out, together.Out) << "-j " << jobs;
        }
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
    std::string text = FileText(LongRun(3 * 4096 + 1500));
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
        CoordFile::ReadTrack(path, start, kMoscow.Zone, [](const CoordFile::TTrackPoint&) {});
    } catch (const std::exception& e) {
        error = e.what();
    }
    ASSERT_FALSE(error.empty());
    const std::string rows = LoaderRows(path, kMoscow, start);
    ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), std::ptrdiff_t(c.At));
    EXPECT_EQ(run.Out, Section(path, "2005-06-12 10:30") + rows);
    EXPECT_EQ(run.Err, path + ": Ошибка!\n" + path + ": " + error + ".\n");
    EXPECT_EQ(run.Status, 1);
}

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
    std::size_t sectionAt = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::size_t section = run.Out.find("# " + args[i] + " start=", sectionAt);
        ASSERT_NE(section, std::string::npos) << args[i];
        sectionAt = section + 1;
    }

    std::vector<std::string> summary = args;
    summary.insert(summary.begin(), "--summary");
    const TRun rows = SameForAnyJobs(summary);
    EXPECT_EQ(std::count(rows.Out.begin(), rows.Out.end(), '\n'), 25);
    EXPECT_EQ(rows.Status, 1);
}

}  // namespace
