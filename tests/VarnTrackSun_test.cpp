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

// Whether `actual` is `expected`, which an optimised build made: byte for byte in such a
// build. A Debug build with the sanitizers computes the theory's block of Suns with other
// instructions, some units in the last place apart: there the text is the same with every
// number within 1e-12 of its own.
void ExpectSameOutput(const std::string& actual, const std::string& expected)
{
#ifdef NDEBUG
    EXPECT_TRUE(actual == expected) << "the output differs";
#else
    const std::vector<std::string> lines = Split(actual, '\n'), wanted = Split(expected, '\n');
    ASSERT_EQ(lines.size(), wanted.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], ','),
                                       wantedFields = Split(wanted[i], ',');
        ASSERT_EQ(fields.size(), wantedFields.size()) << lines[i];
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f] == wantedFields[f])
                continue;
            double value = 0, wantedValue = 0;
            const std::string& a = fields[f];
            const std::string& b = wantedFields[f];
            ASSERT_EQ(std::from_chars(a.data(), a.data() + a.size(), value).ec, std::errc()) << a;
            ASSERT_EQ(std::from_chars(b.data(), b.data() + b.size(), wantedValue).ec, std::errc())
                << b;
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

void ExpectedSun(const TSunChoice& c, const TStation& station, TDateTime start, double seconds,
                 double dut1, double& az, double& el)
{
    if (!c.Precise) {
        ChartSun(station, start, seconds, az, el);
        el *= kDegToRad;
    } else {
        PreciseSun::TSunTrack track(
            {station.Long * kDegToRad, station.Lat * kDegToRad, station.Height}, dut1);
        double azimuth;
        EXPECT_GE(track.SunAzEl(start + seconds / 86400.0 - station.Zone / 24.0, azimuth, el), 0);
        az = azimuth * kRadToDeg;
        if (station.Lat < 0 && az > 180)
            az -= 360;
    }
    Refraction::TAir air{c.Pressure < 0 ? Refraction::StandardPressure(station.Height) : c.Pressure,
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
            const double antennaAz = az + kDXelArcsec / 3600 / std::cos(el * kDegToRad);
            records.push_back({t, std::fmod(antennaAz + 360, 360) * kDegToRad,
                               (el + kDElArcsec / 3600) * kDegToRad});
        }
        const std::string path = Write("20050612-1200.CRD", FileText(records));
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--dut1", Shortest(kDut1), "--residuals", "--ini", ini, path});
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, c.Precise ? ""
                                     : "varn-track: the compact theory's Sun is 0.005 to 0.012 "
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
        const std::vector<std::string> common = {"--ephemeris",       "precise", "--dut1",
                                                 Shortest(row.FDut1), "--ini",   ini};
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

}  // namespace
