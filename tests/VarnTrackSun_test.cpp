// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track end to end: the Sun's choice: the theory unchanged, ERFA's precise Sun, refraction, residuals.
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

// The Sun's choice: the theory unchanged, ERFA's precise Sun, refraction, residuals

// Whether `actual` is `expected`, byte for byte: the theory computes the same bits one by one
// and in lanes, optimised or not (ephemeris/Trigonometry.h).
void ExpectSameOutput(const std::string& actual, const std::string& expected)
{
    EXPECT_TRUE(actual == expected) << "the output differs";
}

// The theory, with or without the words that choose it, prints what varn-track printed before
// it could choose (the files were made by varn-track from the committed sample); the choices
// print the same bytes, in the Release and the sanitized Debug build alike.
TEST_F(VarnTrackTest, TheoryIsByteIdenticalToTheEarlierOutputOnTheSample)
{
    const fs::path source = std::getenv("VARN_SOURCE_DIR");
    const std::string rows = ReadAll(source / "tests" / "data" / "varn-track-sample.csv");
    const std::string summary =
        ReadAll(source / "tests" / "data" / "varn-track-sample-summary.csv");
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(summary.empty());
    const std::string samples = (source / "samples").string();
    std::string defaultRows, defaultSummary;
    for (const std::vector<std::string>& choice :
         {std::vector<std::string>{},
          {"--ephemeris", "theory"},
          {"--ephemeris=theory", "--refraction", "none", "--dut1", "0.3", "--humidity", "90"}}) {
        std::vector<std::string> args = choice;
        args.insert(args.end(), {"--ini", "VARNL.INI", "20050612-1030.CRD"});
        TRun run = Run(args, {}, samples);
        EXPECT_EQ(run.Status, 0);
        if (choice.empty()) {
            ExpectSameOutput(run.Out, rows);
            defaultRows = run.Out;
        } else {
            EXPECT_TRUE(run.Out == defaultRows) << "rows differ from the default's";
        }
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
    bool Precise;
    Refraction::TModel Model;
    std::vector<std::string> Args;
    double Pressure;  // hPa; negative: the standard atmosphere at the station
};

void PrintTo(const TSunChoice& c, std::ostream* out)
{
    *out << c.Name;
}

void ExpectedSun(const TSunChoice& c, const TSettings& station, TDateTime start, double seconds,
                 double dut1, double& az, double& el)
{
    if (!c.Precise) {
        ChartSun(station, start, seconds, az, el);
        el *= kDegToRad;
    } else {
        PreciseSun::TSunTrack track(station.Station, dut1);
        double azimuth;
        EXPECT_GE(track.SunAzEl(start + seconds / 86400.0 - station.Zone / 24.0, azimuth, el), 0);
        az = azimuth * kRadToDeg;
        if (station.Station.Latitude < 0 && az > 180)
            az -= 360;
    }
    Refraction::TAir air{c.Pressure < 0 ? Refraction::StandardPressure(station.Station.Height)
                                        : c.Pressure,
                         Refraction::kDefaultTemperature, Refraction::kDefaultHumidity,
                         Refraction::kDefaultWavelength};
    if (c.Model != Refraction::TModel::None)
        el = Refraction::RefractedElevation(el, Refraction::RefractionConstants(c.Model, air));
    el *= kRadToDeg;
}

class SunChoiceTest : public VarnTrackTest, public ::testing::WithParamInterface<TSunChoice> {};

// An antenna 60" above the Sun and 30" beside it along the sky: --residuals gives them back,
// and the Sun's columns are the chosen Sun's.
TEST_P(SunChoiceTest, ResidualsGiveTheAntennasKnownOffsetsBack)
{
    const TSunChoice& c = GetParam();
    constexpr double kDElArcsec = 60, kDXelArcsec = 30, kDut1 = -0.4;
    for (const TSettings& station : {kMoscow, kCapeTown}) {
        const std::string ini = WriteIni("station.INI", station);
        const TDateTime start = LocalTime(2005, 6, 12, 12, 0);
        std::vector<TRecord> records;
        std::vector<std::array<double, 2>> suns;
        for (int i = 0; i < 20; ++i) {
            const double t = 90.0 * i + 0.25;
            double az, el;
            ExpectedSun(c, station, start, t, kDut1, az, el);
            suns.push_back({az, el});
            const double antennaAz = az + kDXelArcsec / 3600 / std::cos(el * kDegToRad);
            records.push_back({t, std::fmod(antennaAz + 360, 360) * kDegToRad,
                               (el + kDElArcsec / 3600) * kDegToRad});
        }
        const std::string path = Write("20050612-1200.CRD", FileText(records));
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--dut1", Shortest(kDut1), "--residuals", "--ini", ini, path});
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        // The theory takes no UT1-UTC, and says so, and that it is not the true Sun.
        EXPECT_EQ(run.Err, c.Precise ? ""
                                     : "varn-track: option '--dut1' has no effect with the "
                                       "theory's Sun (without '--ephemeris precise')\n"
                                       "varn-track: the compact theory's Sun is 0.005 to 0.012 "
                                       "degrees from the true Sun; the model absorbs that error\n");
        EXPECT_EQ(run.SunLine.substr(0, 19),
                  c.Precise ? "# ephemeris precise" : "# ephemeris theory,");
        const std::vector<std::string> lines = Split(run.Out, '\n');
        ASSERT_EQ(lines.size(), records.size() + 2) << run.Out;
        EXPECT_EQ(lines[1], "t,antenna_az,antenna_el,sun_az,sun_el,d_el,d_xel");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::vector<std::string> fields = Split(lines[i + 2], ',');
            ASSERT_EQ(fields.size(), 7u) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[3]), suns[i][0], 1e-9) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[4]), suns[i][1], 1e-9) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[5]), kDElArcsec, 1e-6) << lines[i + 2];
            EXPECT_NEAR(std::stod(fields[6]), kDXelArcsec, 1e-6) << lines[i + 2];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SunChoiceTest,
    ::testing::Values(
        // Residuals are arcsecond work: the precise Sun unless the theory is asked for.
        TSunChoice{"by_default", true, Refraction::TModel::None, {}, -1},
        TSunChoice{"theory", false, Refraction::TModel::None, {"--ephemeris", "theory"}, -1},
        TSunChoice{"theory_optical",
                   false,
                   Refraction::TModel::Optical,
                   {"--ephemeris", "theory", "--refraction", "optical"},
                   -1},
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
        const SunReferenceTable::TRow& row = chosen[k * (chosen.size() - 1) / (kCases - 1)];
        SCOPED_TRACE(row.FUtc);
        const std::string ini = WriteIni("row.INI", {row.FLat, row.FLon, row.FHeight, 0});
        // "YYYY-MM-DDThh:mm:ss.sss": the minute in the name, the seconds in the record.
        const std::string utc = row.FUtc;
        const std::string name = utc.substr(0, 4) + utc.substr(5, 2) + utc.substr(8, 2) + "-" +
                                 utc.substr(11, 2) + utc.substr(14, 2) + ".CRD";
        const std::string path = Write(name, utc.substr(17) + " 0 1 0.5\r\n");
        const std::vector<std::string> common = {"--ephemeris",      "precise", "--dut1",
                                                 Shortest(row.Dut1), "--ini",   ini};
        const std::vector<std::string> air = {"--pressure",    Shortest(row.FPressure),
                                              "--temperature", Shortest(row.FTemperature),
                                              "--humidity",    Shortest(100 * row.FHumidity)};
        struct TMode {
            std::vector<std::string> Args;
            double El;
        };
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
            const double dAz = std::remainder(az - row.FAz, 360.0);
            EXPECT_LT(std::fabs(el - mode.El), kArcsec) << lines[2];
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
    EXPECT_EQ(run.Err, late1 + warning + late2 + warning);
    const std::vector<std::string> lines = Split(run.Out, '\n');
    ASSERT_EQ(lines.size(), 3 * 5u + 3u) << run.Out;
    for (std::size_t i : {2u, 3u, 4u, 7u, 12u})
        EXPECT_EQ(Split(lines[i], ',').size(), 7u) << lines[i];
    EXPECT_EQ(lines[17], Shortest(4e11) + "," + Shortest(3.1 * kRadToDeg) + "," +
                             Shortest(0.9 * kRadToDeg) + ",,,,");

    run = Run({"--ini", FIni, late1});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
}

// --eop: a run across the leap second at the end of 2016, one record every half second, is
// astropy's Sun given the same Earth orientation file on both sides of the step.
TEST_F(VarnTrackTest, EarthOrientationFileAcrossTheLeapSecond)
{
    const std::string source = std::getenv("VARN_SOURCE_DIR");
    const std::string eop = source + "/tests/data/eop-finals2000A.txt";
    const TSettings berlin{{52.0, 13.4, 40}, 0};
    const std::string ini = WriteIni("berlin.INI", berlin);
    std::vector<TRecord> records;
    for (int i = 0; i <= 240; ++i)
        records.push_back({i * 0.5, 1.0, 0.5});
    const std::string path = Write("20161231-2359.CRD", FileText(records));

    // astropy's rows for this station: seconds after 23:59 UTC, azimuth, elevation (degrees).
    std::map<double, std::array<double, 2>> reference;
    std::ifstream in(source + "/tests/data/eop-sun-reference.csv");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Split(line, ',');
        TDateTime instant;
        if (f.size() != 9 || f[1] != "52.000000" || !SunReferenceTable::ParseInstant(f[0], instant))
            continue;
        const double seconds =
            std::round((instant - LocalTime(2016, 12, 31, 23, 59)) * 86400 * 1000) / 1000;
        if (seconds >= 0 && seconds <= 120)
            reference[seconds] = {std::stod(f[7]), std::stod(f[8])};
    }
    ASSERT_GE(reference.size(), 8u);

    for (const char* jobs : {"1", "3"}) {
        const TRun run =
            Run({"--ephemeris", "precise", "--eop", eop, "--ini", ini, "-j", jobs, path});
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        const std::vector<std::string> lines = Split(run.Out, '\n');
        ASSERT_EQ(lines.size(), records.size() + 2) << run.Out.substr(0, 500);
        int compared = 0;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const std::vector<std::string> fields = Split(lines[i], ',');
            ASSERT_EQ(fields.size(), 5u) << lines[i];
            const auto found = reference.find(std::stod(fields[0]));
            if (found == reference.end())
                continue;
            const double az = std::stod(fields[3]), el = std::stod(fields[4]);
            EXPECT_NEAR(el, found->second[1], 0.02 / 3600) << lines[i];
            EXPECT_NEAR((az - found->second[0]) * std::cos(el * kDegToRad), 0, 0.02 / 3600)
                << lines[i];
            ++compared;
        }
        EXPECT_EQ(compared, int(reference.size()));
    }
}

// A record outside the file's days fails its file, naming the instant; a file that cannot be
// read stops the run; --eop goes with the precise Sun and not with --dut1.
TEST_F(VarnTrackTest, EarthOrientationFileErrors)
{
    const std::string source = std::getenv("VARN_SOURCE_DIR");
    const std::string eop = source + "/tests/data/eop-finals2000A.txt";
    const std::string ini = WriteIni("utc.INI", {52.0, 13.4, 40, 0});
    const std::string outside = Write("20050612-1030.CRD", FileText({{0, 1.0, 0.5}}));
    TRun run = Run({"--ephemeris", "precise", "--eop", eop, "--ini", ini, outside});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(outside + ": 2005-06-12 10:30:00 UTC lies outside " + eop +
                           "'s days, 2016-12-16 to 2017-01-15."),
              std::string::npos)
        << run.Err;

    const std::string missing = Missing("finals2000A.daily");
    run = Run({"--ephemeris", "precise", "--eop", missing, "--ini", ini, outside});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "varn-track: " + missing + ": File not found\n");

    const std::string usage = Run({"--help"}).Out;
    for (const auto& [args, says] :
         {std::pair<std::vector<std::string>, std::string>{
              {"--ephemeris", "precise", "--eop", eop, "--dut1", "0.1", outside},
              "options '--eop' and '--dut1' cannot be used together"},
          {{"--eop", eop, outside}, "option '--eop' needs '--ephemeris precise'"},
          {{"--eop=", outside}, "option '--eop' needs a FILE"}}) {
        run = Run(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err,
                  "varn-track: " + says + "\nTry 'varn-track --help' for more information.\n");
    }
    EXPECT_NE(usage.find("--eop FILE          with --ephemeris precise, the IERS's daily Earth\n"),
              std::string::npos);
}

}  // namespace
